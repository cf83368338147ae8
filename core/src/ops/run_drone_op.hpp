#pragma once
// Runs one operation on a drone and, for the password operations, checks that
// the drone now lets this computer in.
#include <asio/awaitable.hpp>
#include <optional>
#include <string>

#include "ops/drone_op.hpp"
#include "ops/op_outcome.hpp"

namespace vuvi {

// `arg` is the password of passwordUnlock and passwordSet; `ttl_min` the
// minutes pubOpen keeps the public address open. Never throws for the drone.
asio::awaitable<OpOutcome> run_drone_op(DroneOp op, DroneAddress drone, std::optional<std::string> arg,
                                        std::optional<std::uint64_t> ttl_min);

}  // namespace vuvi
