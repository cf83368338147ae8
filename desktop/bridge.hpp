#pragma once
// The command bridge: the page's window.webkit.messageHandlers.vuvi.postMessage
// ({cmd, args}) runs a core command and settles the returned promise.
#include <webkit2/webkit2.h>

namespace vuvi::desktop {

inline constexpr char kBridgeHandlerName[] = "vuvi";

// Registers the handler on `manager`. Commands run on the core's runtime;
// their answers are handed back to the page on the GTK main thread, resolved
// with the JSON value or rejected with the error text unchanged.
void attach_command_bridge(WebKitUserContentManager* manager);

}  // namespace vuvi::desktop
