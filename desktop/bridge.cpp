#include "bridge.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge_message.hpp"
#include "vuvi/command_table.hpp"

namespace vuvi::desktop {

namespace {

// A promise the page waits on. Holds the reply and the JavaScript context
// the message came from, in which the answer value is built.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Main thread only.
  void settle(const CommandOutcome& outcome) {
    if (!outcome.ok) {
      reject(outcome.text);
      return;
    }
    // The answer crosses as JSON text: WebKit's reply transport does not keep
    // object member order, and the page parses it with its order intact.
    JSCValue* value = jsc_value_new_string(context_, outcome.text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

  void reject(const std::string& text) { webkit_script_message_reply_return_error_message(reply_, text.c_str()); }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

struct Delivery {
  std::unique_ptr<PendingReply> pending;
  CommandOutcome outcome;
};

gboolean deliver(gpointer data) {
  static_cast<Delivery*>(data)->pending->settle(static_cast<Delivery*>(data)->outcome);
  return G_SOURCE_REMOVE;
}

// Called once per command, on a runtime thread or right away on the main
// thread; either way the page is answered from the main thread's loop.
void hand_to_main_thread(std::unique_ptr<PendingReply> pending, CommandOutcome outcome) {
  auto* delivery = new Delivery{std::move(pending), std::move(outcome)};
  g_main_context_invoke_full(g_main_context_default(), G_PRIORITY_DEFAULT, deliver, delivery,
                             [](gpointer data) { delete static_cast<Delivery*>(data); });
}

// std::function needs a copyable callable, so the reply travels shared. It
// is answered once; a command dropped without an answer still settles the
// promise instead of leaving the page waiting for ever.
class ReplyHandle {
 public:
  explicit ReplyHandle(std::unique_ptr<PendingReply> pending) : pending_(std::move(pending)) {}
  ~ReplyHandle() {
    if (pending_) hand_to_main_thread(std::move(pending_), {false, "the command ended without an answer"});
  }
  ReplyHandle(const ReplyHandle&) = delete;
  ReplyHandle& operator=(const ReplyHandle&) = delete;

  void answer(CommandOutcome outcome) {
    if (pending_) hand_to_main_thread(std::move(pending_), std::move(outcome));
  }

 private:
  std::unique_ptr<PendingReply> pending_;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  auto pending = std::make_unique<PendingReply>(reply, jsc_value_get_context(value));

  char* json = jsc_value_to_json(value, 0);
  std::optional<std::string_view> text;
  if (json) {
    text = json;
  } else {
    jsc_context_clear_exception(jsc_value_get_context(value));  // e.g. a cycle JSON cannot write
  }
  BridgeMessage message;
  try {
    message = parse_bridge_message(text);
  } catch (const std::exception& e) {
    g_free(json);
    pending->reject(e.what());
    return TRUE;
  }
  g_free(json);

  auto handle = std::make_shared<ReplyHandle>(std::move(pending));
  call_command(message.cmd, std::move(message.args),
               [handle](CommandOutcome outcome) { handle->answer(std::move(outcome)); });
  return TRUE;
}

}  // namespace

void attach_command_bridge(WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandlerName, nullptr);
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kBridgeHandlerName).c_str(),
                   G_CALLBACK(on_message), nullptr);
}

}  // namespace vuvi::desktop
