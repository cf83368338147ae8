#pragma once
// The web context of the window: where the page keeps its data, the web
// process sandbox and the interface's URI scheme.
#include <webkit2/webkit2.h>

namespace vuvi::desktop {

// A new context (caller owns the reference). Local storage persists under
// the application data directory; session storage lives only as long as the
// run. Without a data directory nothing persists.
WebKitWebContext* create_web_context();

}  // namespace vuvi::desktop
