#pragma once
// Writing settings to a drone: read what it has, merge the given values over
// it, select the camera, then post the rest.
#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/drone_address.hpp"
#include "settings/settings_map.hpp"

namespace vuvi {

// What `/setcamid` and `/setlocals` answer is not read, only received: a word,
// an error line or the login page.
inline constexpr std::size_t kSettingsWriteAnswerBodyLimit = 64 * 1024;

// The drone's current values with every given key set to the given value.
SettingsMap merge_settings(SettingsMap current, const SettingsMap& given);

// The path segment that names a camera profile: trimmed, stripped of leading
// and trailing "/", percent-encoded so that it stays one segment ("/", "%",
// "?", "#", "\" and the URL's other reserved bytes encoded). Empty for "."
// and "..", which a URL cannot carry as a segment. Throws vuvi::Error "empty
// camera profile" when nothing is left.
std::string camera_profile_segment(std::string_view profile);

// Throws vuvi::Error naming the key when a given entry would not read back
// as the same key and value from the "key=value" line it is posted as, or
// would hand the drone a control character: an empty key, a key holding "=",
// a line break or another control character, beginning with "#" or with white
// space at an end, or a value holding a control character other than a tab.
void check_postable(const SettingsMap& given);

// "key=value\n" for every entry but `camera.profile`, in key order.
std::string setlocals_body(const SettingsMap& merged);

// Drops held keys from `given` ("the configuration has no shareable settings"
// when none is left), refuses what check_postable refuses before the drone is
// asked, reads the drone, merges, selects `camera.profile`
// through "/setcamid/{profile}" and posts the merged values to "/setlocals".
// Throws with the exact text of whichever step failed: the client's error
// text, "needs password", "empty camera profile", "camera profile: 404 Not
// Found", or the values post's rejected status ("500 Internal Server Error").
asio::awaitable<void> write_drone_values(DroneAddress drone, SettingsMap given);

}  // namespace vuvi
