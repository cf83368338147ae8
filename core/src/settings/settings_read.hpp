#pragma once
// Reading a drone's settings from its on-board web service: the current
// values with the camera in use, and the settings form.
#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/drone_address.hpp"
#include "settings/settings_map.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {

// `/locals` holds a line per setting, a few hundred at most; the form
// describes each of them with its labels, texts and choices. `/camstate` is
// bounded by kCameraStateBodyLimit.
inline constexpr std::size_t kLocalsBodyLimit = 256 * 1024;

struct DroneValues {
  SettingsMap values;                // every key, held ones too
  std::vector<std::string> cameras;  // as the drone names them; often empty
};

// "/locals" and "/camstate" at once. The camera the drone reports in use
// replaces `camera.profile`. Throws HttpError with the client's text when
// "/locals" cannot be fetched, vuvi::Error "needs password" when the drone
// answers with its login page; "/camstate" never fails the read.
asio::awaitable<DroneValues> read_drone_values(DroneAddress drone);

struct DroneSettings {
  DroneValues current;
  Json schema;  // see parse_settings_schema
};

// The values and "/localsettings" at once. Fails as read_drone_values does,
// then with the form's own fetch error, "needs password" or its parse error.
asio::awaitable<DroneSettings> read_drone_settings(DroneAddress drone);

// {"values", "cameras", "fingerprint"}; with `schema` between values and cameras
// when given.
Json settings_result(const DroneValues& current, const Json* schema = nullptr);

}  // namespace vuvi
