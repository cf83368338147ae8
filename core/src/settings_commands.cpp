#include "vuvi/command_handlers.hpp"
#include "vuvi/settings_copy.hpp"
#include "vuvi/settings_read.hpp"
#include "vuvi/settings_write.hpp"

namespace vuvi {

asio::awaitable<Json> read_settings_command(const CommandArgs& args) {
  std::string address = args.string("address");
  DroneSettings settings = co_await read_drone_settings(std::move(address));
  co_return settings_result(settings.current, &settings.schema);
}

asio::awaitable<Json> read_setting_values_command(const CommandArgs& args) {
  std::string address = args.string("address");
  co_return settings_result(co_await read_drone_values(std::move(address)));
}

asio::awaitable<Json> write_settings_command(const CommandArgs& args) {
  std::string address = args.string("address");
  SettingsMap values = args.string_map("values");
  co_await write_drone_values(std::move(address), std::move(values));
  co_return Json();
}

asio::awaitable<Json> copy_settings_command(const CommandArgs& args) {
  std::string from = args.string("from");
  std::vector<std::string> to = args.string_list("to");
  co_return to_json(co_await copy_drone_settings(std::move(from), std::move(to)));
}

}  // namespace vuvi
