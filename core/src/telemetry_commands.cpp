#include "vuvi/command_handlers.hpp"

namespace vuvi {

asio::awaitable<Json> poll_drone_command(const CommandArgs& args) {
  fail_not_implemented_yet(args);
  co_return Json();
}

}  // namespace vuvi
