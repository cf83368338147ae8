#include "vuvi/command_handlers.hpp"

namespace vuvi {

asio::awaitable<Json> probe_modules_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

asio::awaitable<Json> open_module_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

asio::awaitable<Json> open_flight_records_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

asio::awaitable<Json> open_portal_link_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

}  // namespace vuvi
