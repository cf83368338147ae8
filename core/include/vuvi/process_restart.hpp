#pragma once
// Starting the application again, after an update has been installed.
#include <functional>

namespace vuvi {

// Records the executable's path and arguments at start-up. The path is read
// now because an update may replace the file while we run.
void remember_process_start(int argc, char** argv);

// Replaces this process with a fresh start of the remembered executable.
[[noreturn]] void restart_process();

// The desktop host installs a handler that closes the window cleanly before
// restarting; without one, restart_app restarts at once.
void set_restart_handler(std::function<void()> handler);
void request_restart();

}  // namespace vuvi
