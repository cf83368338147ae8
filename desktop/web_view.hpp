#pragma once
// The web view that shows the interface, with the core's command bridge and
// the host's own services attached.
#include <webkit2/webkit2.h>

#include "updater.hpp"

namespace vuvi::desktop {

// A new, floating web view in `context`. `automated` marks it as the view a
// WebDriver session drives (tests only); `update_config` configures the
// updater the page drives.
WebKitWebView* create_web_view(WebKitWebContext* context, bool automated, updater::UpdaterConfig update_config);

}  // namespace vuvi::desktop
