#pragma once
// The page's window.webkit.messageHandlers.<name>.postMessage(value): a
// script message handler with reply, as both bridges register theirs.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "page_reply.hpp"

namespace vuvi::desktop {

// Gets the posted value as JSON text (nothing when JSON cannot express it)
// and the answer that settles the page's promise; called on the main thread.
using PageMessageHandler = std::function<void(std::optional<std::string> json_text, Answer answer)>;

// Registers the handler `name` on `manager`; `handler` lives as long as the
// connection.
void register_page_handler(WebKitUserContentManager* manager, const char* name, PageMessageHandler handler);

}  // namespace vuvi::desktop
