/*
 * Connects command arguments to the settings coroutines and turns their results into Json. Each
 * handler takes its arguments from CommandArgs, has DroneAddress::require turn the address text
 * into a DroneAddress, and awaits the read, write or copy. Nothing is caught here, so an error
 * from any of these steps reaches the caller as thrown.
 */
#include "command_handlers.hpp"
#include "settings/settings_copy.hpp"
#include "settings/settings_read.hpp"
#include "settings/settings_write.hpp"

namespace vuvi {

// Every argument is read before an address is checked: a mistyped argument
// fails with the argument reader's text whatever the address.

asio::awaitable<Json> read_settings_command(const CommandArgs& args) {
  DroneAddress drone = DroneAddress::require(args.string("address"));
  DroneSettings settings = co_await read_drone_settings(std::move(drone));
  co_return settings_result(settings.current, &settings.schema);
}

asio::awaitable<Json> read_setting_values_command(const CommandArgs& args) {
  DroneAddress drone = DroneAddress::require(args.string("address"));
  co_return settings_result(co_await read_drone_values(std::move(drone)));
}

asio::awaitable<Json> write_settings_command(const CommandArgs& args) {
  std::string address = args.string("address");
  SettingsMap values = args.string_map("values");
  co_await write_drone_values(DroneAddress::require(address), std::move(values));
  // Success has no data to report, so the result is JSON null; failure shows only as an exception.
  co_return Json();
}

asio::awaitable<Json> copy_settings_command(const CommandArgs& args) {
  std::string from = args.string("from");
  std::vector<CopyTarget> to = copy_targets(args.string_list("to"));
  co_return to_json(co_await copy_drone_settings(DroneAddress::require(from), std::move(to)));
}

}  // namespace vuvi
