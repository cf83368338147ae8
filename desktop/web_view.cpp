#include "web_view.hpp"

#include <string_view>

#include "asset_request.hpp"
#include "bridge.hpp"
#include "host_bridge.hpp"

namespace vuvi::desktop {

namespace {

WebKitSettings* create_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_fullscreen(settings, TRUE);
  // File choosing needs no switch: WebKit's own chooser dialog answers
  // <input type=file> and files dropped on the page.
  return settings;
}

bool is_own_page(std::string_view uri) {
  // Blank and srcdoc frames carry no content of their own.
  return is_app_uri(uri) || uri == "about:blank" || uri == "about:srcdoc";
}

// The bridge reaches the core, which can scan networks: only the bundle's own
// pages may ever run in this view. Links out go through the core's URL opener.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_own_page(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Clipboard reads the page asks for are granted; every other permission
// (location, camera, notifications) keeps WebKit's default refusal.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (!WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return FALSE;
  webkit_permission_request_allow(request);
  return TRUE;
}

}  // namespace

WebKitWebView* create_web_view(WebKitWebContext* context, bool automated, updater::UpdaterConfig update_config) {
  WebKitSettings* settings = create_settings();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  attach_command_bridge(content);

  gboolean controlled = automated ? TRUE : FALSE;
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            controlled, nullptr));
  g_object_unref(settings);
  attach_host_bridge(content, view, std::move(update_config));
  g_object_unref(content);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  return view;
}

}  // namespace vuvi::desktop
