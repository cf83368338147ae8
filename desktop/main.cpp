// kalveron-vuvi: the desktop program. Opens the window "main" with the
// embedded interface and runs the GTK loop until the window closes.
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "asset_request.hpp"
#include "automation.hpp"
#include "main_window.hpp"
#include "setup_hook.hpp"
#include "update_settings.hpp"
#include "vuvi/app_identity.hpp"
#include "vuvi/process_restart.hpp"
#include "web_context.hpp"
#include "web_view.hpp"

namespace {

constexpr char kCannotRunText[] = "error while running KALVERON Vuvi";

std::atomic<bool> restart_requested{false};

struct Options {
  bool automation = false;
};

// What is left of the command line once GTK has taken its own options.
bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], vuvi::desktop::kAutomationFlag) == 0) {
      options.automation = true;
    } else {
      std::fprintf(stderr, "kalveron-vuvi: unknown argument `%s` (the only one is %s, for tests)\n", argv[i],
                   vuvi::desktop::kAutomationFlag);
      return false;
    }
  }
  return true;
}

// restart_app asks from a runtime thread: close the window on the main
// thread, let the loop end, and start again once it has.
void install_restart_handler(GtkWindow* window) {
  static GtkWidget* main_window = nullptr;
  main_window = GTK_WIDGET(window);
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&main_window));
  vuvi::set_restart_handler([] {
    g_main_context_invoke(
        g_main_context_default(),
        [](gpointer) -> gboolean {
          restart_requested = true;
          // Already closed: the loop is ending anyway.
          if (main_window) gtk_widget_destroy(main_window);
          return G_SOURCE_REMOVE;
        },
        nullptr);
  });
}

// WebKit's helper processes end shortly after the window and context are
// gone, and GLib reaps them from the loop. Before a restart re-executes this
// process they must be gone, or they would stay as zombies of the new image.
void let_web_processes_end() {
  constexpr gint64 kLimitUs = 2 * G_USEC_PER_SEC;
  const gint64 until = g_get_monotonic_time() + kLimitUs;
  while (g_get_monotonic_time() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    siginfo_t info{};
    // WNOWAIT: only look; reaping stays GLib's.
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD) return;
    g_usleep(10'000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  namespace desktop = vuvi::desktop;
  vuvi::remember_process_start(argc, argv);

  // Names the program to the window system (WM_CLASS) before GTK starts.
  g_set_prgname(std::string(vuvi::kAppId).c_str());
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "%s\n", kCannotRunText);
    return 1;
  }
  Options options;
  if (!parse_options(argc, argv, options)) return 2;
  g_set_application_name(std::string(vuvi::kProductName).c_str());

  // Read before anything can replace the file.
  const auto executable = desktop::running_executable();

  WebKitWebContext* context = desktop::create_web_context();
  WebKitWebView* web_view = desktop::create_web_view(context, options.automation, desktop::update_config(executable));
  if (options.automation) desktop::allow_automation(context, web_view);
  GtkWindow* window = desktop::create_main_window(web_view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  desktop::run_setup_hook(window, executable);
  install_restart_handler(window);

  webkit_web_view_load_uri(web_view, desktop::kStartUri.data());
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_main();

  vuvi::set_restart_handler(nullptr);
  g_object_unref(context);
  if (restart_requested) {
    let_web_processes_end();
    vuvi::restart_process();
  }
  return 0;
}
