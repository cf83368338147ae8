#include "main_thread.hpp"

#include <glib.h>

namespace vuvi::desktop {

void run_on_main_thread(std::function<void()> task) {
  // Always queued, never run on the spot: g_main_context_invoke() would run
  // the task on the calling thread whenever the main loop is not holding the
  // context at that moment.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  using Task = std::function<void()>;
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace vuvi::desktop
