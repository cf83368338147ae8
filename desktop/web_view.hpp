#pragma once
// The web view that shows the interface, with the command bridge attached.
#include <webkit2/webkit2.h>

namespace vuvi::desktop {

// A new, floating web view in `context`. `automated` marks it as the view a
// WebDriver session drives (tests only).
WebKitWebView* create_web_view(WebKitWebContext* context, bool automated);

}  // namespace vuvi::desktop
