#include "vuvi/command_handlers.hpp"

namespace vuvi {

asio::awaitable<Json> run_op_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

asio::awaitable<Json> pub_status_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

asio::awaitable<Json> sd_locked_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

asio::awaitable<Json> wait_sd_locked_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

}  // namespace vuvi
