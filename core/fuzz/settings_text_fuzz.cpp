// `/locals` text: the settings map, its fingerprint and the body a write
// would post from it.
#include "fuzz_input.hpp"
#include "settings/held_keys.hpp"
#include "settings/locals_text.hpp"
#include "settings/settings_fingerprint.hpp"
#include "settings/settings_write.hpp"
#include "vuvi/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vuvi;
  SettingsMap values = parse_locals_text(fuzz::as_text(data, size));
  std::string fingerprint = settings_fingerprint(values);
  fuzz::require(fingerprint.size() == 16, "the fingerprint is 16 digits");
  SplitSettings split = split_held_keys(values);
  fuzz::require(settings_fingerprint(split.shareable) == fingerprint, "held keys never change the fingerprint");
  try {
    check_postable(values);
    // What may be posted reads back as the same settings.
    fuzz::require(parse_locals_text(setlocals_body(values)).size() == values.size() - values.count("camera.profile"),
                  "a postable map posts every entry but the camera");
  } catch (const Error&) {
    // Refused before any drone is asked.
  }
  return 0;
}
