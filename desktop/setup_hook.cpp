#include "setup_hook.hpp"

#include <exception>

#include "updater.hpp"
#include "vuvi/route_memory.hpp"

// From the source glib-compile-resources generates for app_icon.gresource.xml.
extern "C" void vuvi_desktop_register_resource(void);

namespace vuvi::desktop {

namespace {

constexpr char kWindowIconResource[] = "/com/kalveron/vuvi/desktop/kalveron-vuvi.png";

void set_window_icon(GtkWindow* window) {
  vuvi_desktop_register_resource();
  GdkPixbuf* icon = gdk_pixbuf_new_from_resource(kWindowIconResource, nullptr);
  if (!icon) return;
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
}

}  // namespace

void run_setup_hook(GtkWindow* main_window, const std::filesystem::path& executable) {
  // Routes to known drones, from "discovery-routes.json" in the data
  // directory; a missing or damaged file leaves the memory empty.
  open_default_route_memory();
  set_window_icon(main_window);
  // The previous executable, kept beside the new one until it started. Left
  // there, it is only tried again at the next start.
  try {
    if (!executable.empty()) updater::Updater::finish_previous_install(executable);
  } catch (const std::exception&) {
  }
}

}  // namespace vuvi::desktop
