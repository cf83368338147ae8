#include "page_reply.hpp"

#include <memory>
#include <string>

#include "main_thread.hpp"

namespace vuvi::desktop {

namespace {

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
      webkit_script_message_reply_return_error_message(reply_, outcome.text.c_str());
      return;
    }
    // The answer crosses as JSON text: WebKit's reply transport does not keep
    // object member order, and the page parses it with its order intact.
    JSCValue* value = jsc_value_new_string(context_, outcome.text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// The WebKit objects are touched and released on the main thread only (their
// reference counts are not all safe across threads), so the reply travels
// there with its outcome, from whichever thread answered, and ends there.
void settle_on_main_thread(std::unique_ptr<PendingReply> pending, CommandOutcome outcome) {
  use_on_main_thread(std::move(pending), [outcome = std::move(outcome)](PendingReply& reply) { reply.settle(outcome); });
}

class ReplyHandle {
 public:
  explicit ReplyHandle(std::unique_ptr<PendingReply> pending) : pending_(std::move(pending)) {}
  ~ReplyHandle() {
    if (pending_) settle_on_main_thread(std::move(pending_), {false, "the command ended without an answer"});
  }
  ReplyHandle(const ReplyHandle&) = delete;
  ReplyHandle& operator=(const ReplyHandle&) = delete;

  void answer(CommandOutcome outcome) {
    if (pending_) settle_on_main_thread(std::move(pending_), std::move(outcome));
  }

 private:
  std::unique_ptr<PendingReply> pending_;
};

}  // namespace

Answer answer_for(WebKitScriptMessageReply* reply, JSCContext* context) {
  auto handle = std::make_shared<ReplyHandle>(std::make_unique<PendingReply>(reply, context));
  return [handle](CommandOutcome outcome) { handle->answer(std::move(outcome)); };
}

std::optional<std::string> script_message_json(JSCValue* value) {
  char* json = jsc_value_to_json(value, 0);
  if (!json) {
    jsc_context_clear_exception(jsc_value_get_context(value));
    return std::nullopt;
  }
  std::string text(json);
  g_free(json);
  return text;
}

}  // namespace vuvi::desktop
