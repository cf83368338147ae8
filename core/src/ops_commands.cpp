#include "command_handlers.hpp"
#include "ops/pub_status.hpp"
#include "ops/run_drone_op.hpp"
#include "ops/sd_lock.hpp"
#include "ops/sd_lock_wait.hpp"

namespace vuvi {

asio::awaitable<Json> run_op_command(const CommandArgs& args) {
  auto op = static_cast<DroneOp>(args.one_of("op", kDroneOpNames));
  std::string address = args.string("address");
  std::optional<std::string> arg = args.optional_string("arg");
  std::optional<std::uint64_t> ttl_min = args.optional_u64("ttlMin");
  // An error, not an outcome: for the agent operations a request that gets no
  // answer counts as done, and a bad address must not pass for such a reboot.
  DroneAddress drone = DroneAddress::require(address);
  co_return to_json(co_await run_drone_op(op, std::move(drone), std::move(arg), ttl_min));
}

asio::awaitable<Json> pub_status_command(const CommandArgs& args) {
  // Only observing: text that is no address has no public address open.
  PubStatus status;
  if (auto drone = DroneAddress::parse(args.string("address"))) status = co_await fetch_pub_status(std::move(*drone));
  co_return to_json(status);
}

asio::awaitable<Json> sd_locked_command(const CommandArgs& args) {
  std::optional<bool> locked;
  if (auto drone = DroneAddress::parse(args.string("address"))) locked = co_await read_sd_locked(std::move(*drone));
  co_return locked ? Json(*locked) : Json(nullptr);
}

asio::awaitable<Json> wait_sd_locked_command(const CommandArgs& args) {
  std::string address = args.string("address");
  bool expected = args.boolean("expected");
  co_await wait_sd_locked(DroneAddress::require(address), expected);
  co_return Json(nullptr);
}

}  // namespace vuvi
