/*
 * Commands that probe drones for modules and open pages in the operator's browser. The opening
 * commands finish building or checking the URL before open_in_browser runs, so an exception on the
 * way opens nothing, and they return the URL they opened.
 */
#include <chrono>

#include "command_handlers.hpp"
#include "modules/browser_open.hpp"
#include "modules/flight_records.hpp"
#include "modules/module_probe.hpp"
#include "modules/portal_link.hpp"
#include "net/drone_url.hpp"

namespace vuvi {

asio::awaitable<Json> probe_modules_command(const CommandArgs& args) {
  // Only observing: text that is no address is skipped, nothing is sent for it.
  std::vector<DroneAddress> addresses = drone_addresses(args.string_list("addresses"));
  co_return to_json(co_await probe_modules(std::move(addresses)));
}

asio::awaitable<Json> open_module_command(const CommandArgs& args) {
  std::string address = args.string("address");
  std::uint16_t port = args.u16("port");
  std::string url = module_base_url(address, port);
  open_in_browser(url);
  co_return url;
}

asio::awaitable<Json> open_flight_records_command(const CommandArgs& args) {
  std::string client_id = args.string("clientId");
  // The clock is read for each call because the URL carries a time stamp. The finished URL passes
  // the same check as one handed to open_portal_link_command.
  std::string url = checked_portal_page(flight_records_url(client_id, std::chrono::system_clock::now()));
  open_in_browser(url);
  co_return url;
}

asio::awaitable<Json> open_portal_link_command(const CommandArgs& args) {
  std::string url = checked_portal_page(args.string("url"));
  open_in_browser(url);
  co_return url;
}

}  // namespace vuvi
