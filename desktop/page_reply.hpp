#pragma once
// A page's script message with reply: its value as JSON text, and the
// promise it waits on, settled once from the GTK main thread whichever
// thread the answer comes from.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vuvi/command_table.hpp"

namespace vuvi::desktop {

// Call once, from any thread: the page's promise settles with the outcome
// (see the tags below). Copies share the one reply; when the last copy goes
// without having been called, the page gets a failure instead of waiting for
// ever.
using Answer = std::function<void(CommandOutcome)>;

// Keeps `reply` until the answer settles it.
Answer answer_for(WebKitScriptMessageReply* reply);

// The page's promise is always rejected, with a text that starts with one of
// these tags: the answer's JSON text (member order intact) follows
// kAnswerTag, the failure's text, unchanged, follows kFailureTag. The page's
// bridge (ui/src/core/bridge.ts) reads them back.
inline constexpr std::string_view kAnswerTag = "answer\n";
inline constexpr std::string_view kFailureTag = "failure\n";

// The posted value as JSON text; nothing when JSON cannot express it (a
// cycle, a function).
std::optional<std::string> script_message_json(JSCValue* value);

}  // namespace vuvi::desktop
