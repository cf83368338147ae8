/*
 * Each command unpacks its arguments, awaits a discovery call and answers with JSON; only the
 * result of discover_drone still has to go through to_json, as list_drones' result is returned
 * directly.
 */
#include "command_handlers.hpp"
#include "discovery/discover_drone.hpp"
#include "discovery/fleet_scan.hpp"

namespace vuvi {

asio::awaitable<Json> discover_drone_command(const CommandArgs& args) {
  std::string address = args.string("address");
  co_return to_json(co_await discover_drone(std::move(address)));
}

asio::awaitable<Json> list_drones_command(const CommandArgs& args) {
  std::vector<std::string> extra = args.string_list("extraCidrs");
  co_return co_await list_drones(extra);
}

}  // namespace vuvi
