#include "vuvi/command_handlers.hpp"

namespace vuvi {

asio::awaitable<Json> install_start_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

asio::awaitable<Json> install_progress_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

asio::awaitable<Json> install_devices_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

asio::awaitable<Json> install_default_device_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

}  // namespace vuvi
