#pragma once
// The host's own services for the page, beside the core's command bridge:
// window.webkit.messageHandlers.vuviHost.postMessage({cmd, args}) drives the
// window controls of the interface's title bar, the sign-in token's
// protected storage and the updater.
#include <webkit2/webkit2.h>

#include "updater.hpp"

namespace vuvi::desktop {

// Registers the handler on `manager`, the content manager of `view`.
// Commands are answered from the main thread through the tagged page reply
// (page_reply.hpp): JSON text or an English error text. The services live
// until the process ends; `view` is held weakly.
void attach_host_bridge(WebKitUserContentManager* manager, WebKitWebView* view, updater::UpdaterConfig update_config);

}  // namespace vuvi::desktop
