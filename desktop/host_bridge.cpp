#include "host_bridge.hpp"

#include <exception>
#include <string>

#include "host_message.hpp"
#include "page_reply.hpp"
#include "script_handler.hpp"
#include "token_store.hpp"
#include "update_service.hpp"
#include "window_controls.hpp"

namespace vuvi::desktop {

namespace {

const CommandOutcome kNull{true, "null"};

class HostServices {
 public:
  HostServices(WebKitWebView* view, updater::UpdaterConfig update_config)
      : updates_(make_updater_backend(std::move(update_config)), [this](const Json& detail) { send_to_page(detail); }) {
    g_weak_ref_init(&view_, view);
  }
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  void run(const HostRequest& request, Answer answer) {
    switch (request.command) {
      case HostCommand::window_minimize: return with_window(answer, minimize_window);
      case HostCommand::window_toggle_maximize: return with_window(answer, toggle_maximized);
      case HostCommand::window_close: return close(std::move(answer));
      case HostCommand::window_start_drag: return with_window(answer, start_window_drag);
      case HostCommand::token_get: return tokens_.get(std::move(answer));
      case HostCommand::token_set: return tokens_.set(request.token, std::move(answer));
      case HostCommand::token_clear: return tokens_.clear(std::move(answer));
      case HostCommand::update_check: return updates_.check(std::move(answer));
      case HostCommand::update_download: return updates_.download(std::move(answer));
      case HostCommand::update_install: return updates_.install(std::move(answer));
    }
    answer({false, "unknown host command `" + std::string(host_command_name(request.command)) + "`"});
  }

 private:
  // The window the view is shown in; nothing once it has gone.
  GtkWindow* window() {
    auto* view = static_cast<GtkWidget*>(g_weak_ref_get(&view_));
    if (!view) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(view);
    g_object_unref(view);
    return gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  }

  void with_window(const Answer& answer, void (*control)(GtkWindow*)) {
    GtkWindow* target = window();
    if (!target) {
      answer({false, "the window is not open"});
      return;
    }
    try {
      control(target);
      answer(kNull);
    } catch (const std::exception& e) {
      answer({false, e.what()});
    }
  }

  // Download events go to the page as window events; dropped once the view is gone.
  void send_to_page(const Json& detail) {
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&view_));
    if (!view) return;
    const std::string script = download_event_script(detail);
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_object_unref(view);
  }

  // Answered first, closed from the loop's next turn: closing destroys the
  // view, which must not happen inside its own message handler.
  void close(Answer answer) {
    if (!window()) {
      answer({false, "the window is not open"});
      return;
    }
    answer(kNull);
    g_idle_add(
        [](gpointer data) -> gboolean {
          if (GtkWindow* target = static_cast<HostServices*>(data)->window()) close_window(target);
          return G_SOURCE_REMOVE;
        },
        this);
  }

  GWeakRef view_;
  TokenStore tokens_;
  UpdateService updates_;
};

}  // namespace

void attach_host_bridge(WebKitUserContentManager* manager, WebKitWebView* view, updater::UpdaterConfig update_config) {
  // Never freed: libsecret callbacks and updater threads may still be on
  // their way when the window goes, and the process ends soon after.
  auto* services = new HostServices(view, std::move(update_config));
  register_page_handler(manager, kHostHandlerName, [services](std::optional<std::string> json_text, Answer answer) {
    HostRequest request;
    try {
      request = parse_host_request(json_text);
    } catch (const std::exception& e) {
      answer({false, e.what()});
      return;
    }
    services->run(request, std::move(answer));
  });
}

}  // namespace vuvi::desktop
