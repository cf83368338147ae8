#include "command_handlers.hpp"
#include "telemetry/telemetry.hpp"

namespace vuvi {

asio::awaitable<Json> poll_drone_command(const CommandArgs& args) {
  // Only observing: text that is no address is skipped, nothing is sent for it.
  std::vector<DroneAddress> addresses = drone_addresses(args.string_list("addresses"));
  co_return to_json(co_await poll_drone(std::move(addresses)));
}

}  // namespace vuvi
