#pragma once
// Opening a page in the operator's web browser.
#include <string>

namespace vuvi {

// Starts the desktop's URL opener (xdg-open) with `url` and does not wait for it. Throws
// vuvi::Error "could not open a browser: {reason}" when the opener cannot start.
void open_in_browser(const std::string& url);

}  // namespace vuvi
