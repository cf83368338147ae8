#pragma once
// Whether a drone's temporary public address is open, read from the drone.
#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/drone_address.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {

// Four short members.
inline constexpr std::size_t kPubStatusBodyLimit = 4 * 1024;

struct PubStatus {
  bool active = false;
  std::string host;  // empty when the drone named none
  std::optional<std::uint64_t> expires_in_s;
  std::optional<std::uint16_t> ssh_port;

  bool operator==(const PubStatus&) const = default;
};

// The status a `/pubaddr/status` body describes. Anything but an object whose
// `host`, `state`, `ssh_port` and `expires_in` (each optional) have the right
// types gives the inactive status.
PubStatus pub_status_from_body(std::string_view body);

// Reads `/pubaddr/status`; a drone that does not answer is inactive.
asio::awaitable<PubStatus> fetch_pub_status(DroneAddress drone);

// {"active", "host", "expires_in_s", "ssh_port"} in this order.
Json to_json(const PubStatus& status);

}  // namespace vuvi
