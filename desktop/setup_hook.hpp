#pragma once
// Start-up work done once, before the window is shown.
#include <gtk/gtk.h>

namespace vuvi::desktop {

// Loads the remembered drone routes and sets the window icon. Neither
// failure stops start-up.
void run_setup_hook(GtkWindow* main_window);

}  // namespace vuvi::desktop
