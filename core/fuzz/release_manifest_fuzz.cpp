// The updater's release manifest.
#include <stdexcept>

#include "fuzz_input.hpp"
#include "release_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    vuvi::updater::ReleaseManifest manifest = vuvi::updater::parse_release_manifest(vuvi::fuzz::as_text(data, size));
    vuvi::fuzz::require(!manifest.version.empty(), "a manifest names its version");
  } catch (const std::runtime_error&) {
    // Refused with the updater's text.
  }
  return 0;
}
