#include "main_window.hpp"

#include <string>

#include "vuvi/app_identity.hpp"

namespace vuvi::desktop {

namespace {

// window.close() from the page, or the end of a WebDriver session.
void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

}  // namespace

GtkWindow* create_main_window(WebKitWebView* web_view) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // The label names the window to GTK (widget name) and to the window
  // manager (WM_WINDOW_ROLE).
  gtk_widget_set_name(GTK_WIDGET(window), kMainWindowLabel);
  gtk_window_set_role(window, kMainWindowLabel);
  // Fixed: the page's own <title> never replaces it.
  gtk_window_set_title(window, std::string(kProductName).c_str());
  gtk_window_set_default_size(window, kDefaultWidth, kDefaultHeight);
  GdkGeometry limits{};
  limits.min_width = kMinimumWidth;
  limits.min_height = kMinimumHeight;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));
  g_signal_connect(web_view, "close", G_CALLBACK(on_view_close), window);
  return window;
}

}  // namespace vuvi::desktop
