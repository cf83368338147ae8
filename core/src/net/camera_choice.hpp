#pragma once
// The drone's camera state document ("/camstate"): the camera profile in use
// and the cameras it knows. Both members are optional.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuvi {

// A camera name and the list of the cameras a drone knows, with its lock and
// stream flags: well under a kilobyte on every drone.
inline constexpr std::size_t kCameraStateBodyLimit = 16 * 1024;

struct CameraChoice {
  std::optional<std::string> camera;  // absent or null: none named
  std::vector<std::string> cameras;   // absent or null: empty
};

// Nothing when the text is not such an object: not strict JSON, not an
// object, `camera` neither a string nor null, or `cameras` not null or a list
// of strings. Other members are ignored.
std::optional<CameraChoice> parse_camera_choice(std::string_view text);

}  // namespace vuvi
