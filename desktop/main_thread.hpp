#pragma once
// Work handed to the GTK main thread from any thread.
#include <functional>
#include <memory>
#include <utility>

namespace vuvi::desktop {

// Runs `task` on a later turn of the default context's main loop (also when
// called from the main thread), after the tasks handed over before it from
// the same thread. Tasks still queued when the loop stops turning never run.
void run_on_main_thread(std::function<void()> task);

// Hands `object` over to the main thread: `use(*object)` runs there, and the
// object is destroyed there too, never on the calling thread. For objects
// that hold WebKit or GLib references the main thread alone may release.
template <typename T, typename Use>
void use_on_main_thread(std::unique_ptr<T> object, Use use) {
  // Moved, not copied, into the task: a copy kept here until this function
  // returned could outlive the task, and the last release would happen on
  // this thread.
  run_on_main_thread(
      [object = std::shared_ptr<T>(std::move(object)), use = std::move(use)]() mutable { use(*object); });
}

}  // namespace vuvi::desktop
