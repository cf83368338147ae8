#include "vuvi/command_handlers.hpp"

namespace vuvi {

asio::awaitable<Json> read_settings_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

asio::awaitable<Json> read_setting_values_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

asio::awaitable<Json> write_settings_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

asio::awaitable<Json> copy_settings_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

}  // namespace vuvi
