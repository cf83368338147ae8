#pragma once
// Whether a drone's SD card is write-locked, as the drone reports it.
#include <asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "net/drone_address.hpp"
#include "net/http_client.hpp"

namespace vuvi {

// Both reads of the lock, `/camstate` and `/getlock`, have this limit.
inline constexpr HttpClient::Limit kLockReadLimit{4000};
// `/getlock` is one digit and a line end; `/camstate` is bounded by
// kCameraStateBodyLimit.
inline constexpr std::size_t kLockFlagBodyLimit = 1024;

// The `locked` member of a `/camstate` body when it is a boolean; nothing when
// the body is no JSON or the member is absent or of another type.
std::optional<bool> lock_state_from_camstate(std::string_view text);

// The agent's `/getlock` flag: "1" locked, "0" unlocked, white space around
// ignored; anything else nothing.
std::optional<bool> lock_flag_from_getlock(std::string_view text);

// The lock as the web service's `/camstate` reports it; nothing when the drone
// does not say.
asio::awaitable<std::optional<bool>> camera_lock_state(DroneAddress drone);

// The lock from `/camstate`, else from the agent's `/getlock`; nothing when
// neither tells. Never throws for the drone.
asio::awaitable<std::optional<bool>> read_sd_locked(DroneAddress drone);

}  // namespace vuvi
