#include "page_reply.hpp"

#include <memory>
#include <string>

#include "main_thread.hpp"

namespace vuvi::desktop {

namespace {

std::string reply_text(const CommandOutcome& outcome) {
  return std::string(outcome.ok ? kAnswerTag : kFailureTag) + outcome.text;
}

class PendingReply {
 public:
  explicit PendingReply(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}
  ~PendingReply() { webkit_script_message_reply_unref(reply_); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Main thread only. Both outcomes go as the reply's error text, the one
  // form of reply that builds no script value here. A value would have to be
  // made in the script context the message came in, and WebKit drops that
  // context after 10 s without messages and reads later answers into a new
  // one: an answer that took longer (a sweep, an SD lock) was made in the old
  // context, and that context's end, once released here, corrupted the
  // engine's string tables and crashed the program.
  void settle(const CommandOutcome& outcome) {
    webkit_script_message_reply_return_error_message(reply_, reply_text(outcome).c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
};

// The reply is settled and released on the main thread only (settling runs
// WebKit's own code, which sends the page its message), so it travels there
// with its outcome, from whichever thread answered, and ends there.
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

Answer answer_for(WebKitScriptMessageReply* reply) {
  auto handle = std::make_shared<ReplyHandle>(std::make_unique<PendingReply>(reply));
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
