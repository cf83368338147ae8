#pragma once
// The application's one window, "main", whose whole content is the web view;
// the interface draws the title bar with its window controls.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vuvi::desktop {

inline constexpr char kMainWindowLabel[] = "main";
inline constexpr int kDefaultWidth = 1440;
inline constexpr int kDefaultHeight = 900;
inline constexpr int kMinimumWidth = 380;
inline constexpr int kMinimumHeight = 600;

// Creates the window around `web_view`, not yet shown. Closing it, or the
// page closing its view, destroys the window.
GtkWindow* create_main_window(WebKitWebView* web_view);

}  // namespace vuvi::desktop
