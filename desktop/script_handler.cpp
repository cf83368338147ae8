/*
 * Binds a named script message handler on a content manager to a heap copy of the given function:
 * a posted message reaches it as JSON text plus an Answer, and the copy is deleted when the signal
 * connection goes.
 */
#include "script_handler.hpp"

#include <utility>

namespace vuvi::desktop {

namespace {

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  Answer answer = answer_for(reply);
  (*static_cast<PageMessageHandler*>(data))(script_message_json(value), std::move(answer));
  // Handled: the answer settles the reply, once.
  return TRUE;
}

void forget_handler(gpointer data, GClosure*) { delete static_cast<PageMessageHandler*>(data); }

}  // namespace

void register_page_handler(WebKitUserContentManager* manager, const char* name, PageMessageHandler handler) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name, nullptr);
  // The handler name after "::" is the signal's detail, which keeps messages posted to other names
  // away from this function.
  g_signal_connect_data(manager, (std::string("script-message-with-reply-received::") + name).c_str(),
                        G_CALLBACK(on_message), new PageMessageHandler(std::move(handler)), forget_handler,
                        GConnectFlags{});
}

}  // namespace vuvi::desktop
