/*
 * Works out what a request for a drone operation needs: the service, the limit and the URL path,
 * which run_drone_op joins into one GET. Names and DroneOp values convert by position in
 * kDroneOpNames, so the two lists must keep the same order.
 */
#include "ops/drone_op.hpp"

#include <algorithm>

#include "ops/password_digest.hpp"

namespace vuvi {

std::string_view drone_op_name(DroneOp op) { return kDroneOpNames[static_cast<std::size_t>(op)]; }

std::optional<DroneOp> drone_op_from_name(std::string_view name) {
  auto it = std::find(kDroneOpNames.begin(), kDroneOpNames.end(), name);
  if (it == kDroneOpNames.end()) return std::nullopt;
  return static_cast<DroneOp>(it - kDroneOpNames.begin());
}

// Compares declaration order, so pubClose must stay the last web operation: one declared after it
// would go to the agent with the agent's limit.
bool is_web_op(DroneOp op) { return op <= DroneOp::pubClose; }

DroneService drone_op_service(DroneOp op) { return is_web_op(op) ? DroneService::web : DroneService::agent; }

HttpClient::Limit drone_op_limit(DroneOp op) { return is_web_op(op) ? kWebOpLimit : kAgentOpLimit; }

std::uint64_t public_address_ttl(std::optional<std::uint64_t> ttl_min) { return ttl_min.value_or(0); }

std::string drone_op_path(DroneOp op, const std::optional<std::string>& arg, std::optional<std::uint64_t> ttl_min) {
  switch (op) {
    case DroneOp::passwordUnlock: return "/pass/" + password_digest(arg);
    case DroneOp::passwordSet: return "/setpass/" + password_digest(arg);
    case DroneOp::passwordClear: return "/removepass";
    case DroneOp::pubOpen: return "/pubaddr/start?ttl=" + std::to_string(public_address_ttl(ttl_min));
    case DroneOp::pubClose: return "/pubaddr/stop";
    case DroneOp::sdLock: return "/lock";
    case DroneOp::sdUnlock: return "/unlock";
    case DroneOp::reboot: return "/reboot";
    case DroneOp::shutdown: return "/shutdown";
  }
  return {};
}

}  // namespace vuvi
