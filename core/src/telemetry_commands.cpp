#include "vuvi/command_handlers.hpp"
#include "vuvi/telemetry.hpp"

namespace vuvi {

asio::awaitable<Json> poll_drone_command(const CommandArgs& args) {
  std::vector<std::string> addresses = args.string_list("addresses");
  co_return to_json(co_await poll_drone(std::move(addresses)));
}

}  // namespace vuvi
