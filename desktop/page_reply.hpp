#pragma once
// A page's script message with reply: its value as JSON text, and the
// promise it waits on, settled once from the GTK main thread whichever
// thread the answer comes from.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "vuvi/command_table.hpp"

namespace vuvi::desktop {

// Call once, from any thread: a success resolves the promise with the JSON
// text, a failure rejects it with the error text unchanged. Copies share the
// one reply; when the last copy goes without having been called, the promise
// is rejected instead of leaving the page waiting for ever.
using Answer = std::function<void(CommandOutcome)>;

// Keeps `reply` and the JavaScript context the message came from, in which
// the answer value is built.
Answer answer_for(WebKitScriptMessageReply* reply, JSCContext* context);

// The posted value as JSON text; nothing when JSON cannot express it (a
// cycle, a function).
std::optional<std::string> script_message_json(JSCValue* value);

}  // namespace vuvi::desktop
