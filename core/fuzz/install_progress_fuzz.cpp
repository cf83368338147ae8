// `/progress` text: the stage and percentage, down to the record's JSON.
#include "fuzz_input.hpp"
#include "install/install_progress.hpp"
#include "runtime/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vuvi;
  InstallProgress progress = classify_progress(decode_utf8_lossy(fuzz::as_text(data, size)));
  fuzz::require(!progress.pct || *progress.pct <= 100, "a percentage is at most 100");
  (void)to_json_text(to_json(progress));
  return 0;
}
