#include "bridge.hpp"

#include <string>

#include "bridge_message.hpp"
#include "page_reply.hpp"
#include "vuvi/command_table.hpp"

namespace vuvi::desktop {

namespace {

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  Answer answer = answer_for(reply, jsc_value_get_context(value));

  BridgeMessage message;
  try {
    message = parse_bridge_message(script_message_json(value));
  } catch (const std::exception& e) {
    answer({false, e.what()});
    return TRUE;
  }

  // Answered once, on a runtime thread or right away; the reply settles the
  // page's promise from the main thread either way.
  call_command(message.cmd, std::move(message.args), std::move(answer));
  return TRUE;
}

}  // namespace

void attach_command_bridge(WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandlerName, nullptr);
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kBridgeHandlerName).c_str(),
                   G_CALLBACK(on_message), nullptr);
}

}  // namespace vuvi::desktop
