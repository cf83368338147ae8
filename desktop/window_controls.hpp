#pragma once
// The window controls behind the interface's own title bar: the window has
// no title bar of the system's, so the page asks for these.
#include <gtk/gtk.h>

namespace vuvi::desktop {

void minimize_window(GtkWindow* window);
// Maximises a window that is not maximised, restores one that is.
void toggle_maximized(GtkWindow* window);
// As the user's close button would: the window may still refuse.
void close_window(GtkWindow* window);
// Starts moving the window with the pointer where it is now, as a press of
// the primary button on a title bar would. Throws vuvi::Error when the
// display has no pointer.
void start_window_drag(GtkWindow* window);

}  // namespace vuvi::desktop
