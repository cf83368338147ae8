#pragma once
// Start-up work done once, before the window is shown.
#include <gtk/gtk.h>

#include <filesystem>

namespace vuvi::desktop {

// Loads the remembered drone routes, sets the window icon and tidies up
// after an update that `executable` was installed by. No failure stops
// start-up.
void run_setup_hook(GtkWindow* main_window, const std::filesystem::path& executable);

}  // namespace vuvi::desktop
