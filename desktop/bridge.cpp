#include "bridge.hpp"

#include <exception>
#include <utility>

#include "bridge_message.hpp"
#include "script_handler.hpp"
#include "vuvi/command_table.hpp"

namespace vuvi::desktop {

void attach_command_bridge(WebKitUserContentManager* manager) {
  register_page_handler(manager, kBridgeHandlerName, [](std::optional<std::string> json_text, Answer answer) {
    CommandMessage message;
    try {
      message = parse_bridge_message(json_text);
    } catch (const std::exception& e) {
      answer({false, e.what()});
      return;
    }
    // Answered once, on a runtime thread or right away; the reply settles the
    // page's promise from the main thread either way.
    call_command(message.cmd, std::move(message.args), std::move(answer));
  });
}

}  // namespace vuvi::desktop
