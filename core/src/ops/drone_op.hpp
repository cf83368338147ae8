#pragma once
// The operations an operator runs on one drone, each one GET to the drone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/drone_address.hpp"
#include "net/http_client.hpp"
#include "vuvi/drone_op_names.hpp"

namespace vuvi {

// In the order of kDroneOpNames; the first five go to the web service, the
// rest to the agent.
enum class DroneOp : std::uint8_t {
  passwordUnlock,
  passwordSet,
  passwordClear,
  pubOpen,
  pubClose,
  sdLock,
  sdUnlock,
  reboot,
  shutdown,
};

inline constexpr HttpClient::Limit kWebOpLimit{8000};
inline constexpr HttpClient::Limit kAgentOpLimit{3000};
// An operation is answered with a word or two, or with the drone's login page.
inline constexpr std::size_t kOpAnswerBodyLimit = 64 * 1024;

std::string_view drone_op_name(DroneOp op);
std::optional<DroneOp> drone_op_from_name(std::string_view name);

// Password and public-address operations, answered by the on-board web service.
bool is_web_op(DroneOp op);
DroneService drone_op_service(DroneOp op);
HttpClient::Limit drone_op_limit(DroneOp op);

// The minutes a public address stays open: `ttlMin` unless absent or zero.
std::uint64_t public_address_ttl(std::optional<std::uint64_t> ttl_min);

// The path the operation sends: the digest of `arg` for the password
// operations, the time to live for pubOpen; the others ignore both.
std::string drone_op_path(DroneOp op, const std::optional<std::string>& arg, std::optional<std::uint64_t> ttl_min);

}  // namespace vuvi
