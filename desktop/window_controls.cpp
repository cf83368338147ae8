#include "window_controls.hpp"

#include "vuvi/error.hpp"

namespace vuvi::desktop {

void minimize_window(GtkWindow* window) { gtk_window_iconify(window); }

void toggle_maximized(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

void close_window(GtkWindow* window) { gtk_window_close(window); }

void start_window_drag(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) throw Error("the window cannot be moved: the display has no pointer");
  gint root_x = 0;
  gint root_y = 0;
  gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
  // The page's press is already over by the time its message arrives, so
  // there is no event time to pass on.
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, root_x, root_y, GDK_CURRENT_TIME);
}

}  // namespace vuvi::desktop
