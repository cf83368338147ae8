// The other small drone answers, each reader on the same bytes: `/hkey`,
// `/localrev`, `/pubaddr/status`, `/camstate`, `/getlock`, `/devices` and the
// login-page rule.
#include <algorithm>

#include "discovery/identity_key.hpp"
#include "fuzz_input.hpp"
#include "install/install_devices.hpp"
#include "net/camera_choice.hpp"
#include "net/password_page.hpp"
#include "ops/pub_status.hpp"
#include "ops/sd_lock.hpp"
#include "runtime/text.hpp"
#include "telemetry/password_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vuvi;
  std::string_view body = fuzz::as_text(data, size);

  // No key is an accepted result; when there is one, an upper-case digit or another length breaks
  // the property.
  if (auto key = identity_key_from_body(body)) {
    auto lower_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    fuzz::require(key->size() == 32 && std::all_of(key->begin(), key->end(), lower_hex),
                  "a key is 32 lower-case hexadecimal digits");
  }
  (void)password_set_from(body);
  PubStatus pub = pub_status_from_body(body);
  // Active implies a host; an inactive status passes with or without one.
  fuzz::require(!pub.active || !pub.host.empty(), "an active public address has a host");
  (void)to_json_text(to_json(pub));
  // The four readers below take decoded text, while those above and the device reader get the raw
  // bytes. Their results are dropped, so no property of them is checked beyond getting through the
  // input.
  std::string text = decode_utf8_lossy(body);
  (void)lock_state_from_camstate(text);
  (void)lock_flag_from_getlock(text);
  (void)parse_camera_choice(text);
  (void)is_password_page(text);
  auto devices = device_list_from_body(body);
  for (const auto& device : devices) fuzz::require(device.size() >= 17, "devices are at least 17 bytes");
  auto chosen = default_device(devices);
  // Holds in both directions: an empty list must give no default, and a list with even one device
  // must give one.
  fuzz::require(chosen.has_value() == !devices.empty(), "a default exactly when there are devices");
  return 0;
}
