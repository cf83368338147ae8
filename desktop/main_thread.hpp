#pragma once
// Work handed to the GTK main thread from any thread.
#include <functional>

namespace vuvi::desktop {

// Runs `task` on a later turn of the default context's main loop (also when
// called from the main thread), after the tasks handed over before it from
// the same thread. Tasks still queued when the loop stops turning never run.
void run_on_main_thread(std::function<void()> task);

}  // namespace vuvi::desktop
