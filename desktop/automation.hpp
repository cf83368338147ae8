#pragma once
// Remote control of the window by WebKitWebDriver, for the end-to-end tests.
#include <webkit2/webkit2.h>

namespace vuvi::desktop {

// The command-line flag that turns it on. Without it the program refuses
// automation sessions.
inline constexpr char kAutomationFlag[] = "--automation";

// Lets a WebDriver session drive `web_view`, the window's one view; it must
// have been created with "is-controlled-by-automation" set. Call before the
// first page loads.
void allow_automation(WebKitWebContext* context, WebKitWebView* web_view);

}  // namespace vuvi::desktop
