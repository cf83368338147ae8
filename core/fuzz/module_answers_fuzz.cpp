// `/api/state`: whether a module-state answer is Drovik's.
#include "fuzz_input.hpp"
#include "modules/module_probe.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)vuvi::is_module_state(vuvi::fuzz::as_text(data, size));
  return 0;
}
