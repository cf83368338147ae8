#include "vuvi/command_handlers.hpp"
#include "vuvi/pub_status.hpp"
#include "vuvi/run_drone_op.hpp"
#include "vuvi/sd_lock.hpp"
#include "vuvi/sd_lock_wait.hpp"

namespace vuvi {

asio::awaitable<Json> run_op_command(const CommandArgs& args) {
  auto op = static_cast<DroneOp>(args.one_of("op", kDroneOpNames));
  std::string address = args.string("address");
  std::optional<std::string> arg = args.optional_string("arg");
  std::optional<std::uint64_t> ttl_min = args.optional_u64("ttlMin");
  co_return to_json(co_await run_drone_op(op, std::move(address), std::move(arg), ttl_min));
}

asio::awaitable<Json> pub_status_command(const CommandArgs& args) {
  std::string address = args.string("address");
  co_return to_json(co_await fetch_pub_status(std::move(address)));
}

asio::awaitable<Json> sd_locked_command(const CommandArgs& args) {
  std::string address = args.string("address");
  std::optional<bool> locked = co_await read_sd_locked(std::move(address));
  co_return locked ? Json(*locked) : Json(nullptr);
}

asio::awaitable<Json> wait_sd_locked_command(const CommandArgs& args) {
  std::string address = args.string("address");
  bool expected = args.boolean("expected");
  co_await wait_sd_locked(std::move(address), expected);
  co_return Json(nullptr);
}

}  // namespace vuvi
