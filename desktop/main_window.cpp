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

  // The interface draws its own title bar. A frame GTK draws itself around
  // an empty title bar, rather than no frame at all, keeps what the system's
  // frame gave: resize edges on every side (an undecorated window has none),
  // the shadow, the title for the task bar. Under a compositing window
  // manager the edges lie in the invisible shadow; without one GTK draws a
  // thin solid border to hold them.
  GtkWidget* no_title_bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // Themes give title bars a height, padding and a border of their own.
  GtkCssProvider* flat = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      flat, "* { min-height: 0; padding: 0; margin: 0; border: none; box-shadow: none; background: none; }", -1,
      nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(no_title_bar), GTK_STYLE_PROVIDER(flat),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(flat);
  gtk_window_set_titlebar(window, no_title_bar);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));
  g_signal_connect(web_view, "close", G_CALLBACK(on_view_close), window);
  return window;
}

}  // namespace vuvi::desktop
