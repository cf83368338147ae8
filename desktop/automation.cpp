/*
 * Lets a WebDriver session use the web view the program already has. Once automation is allowed, a
 * connecting driver raises "automation-started", whose handler describes the program to the
 * session and then hooks "create-web-view". The view travels through both signals as plain user
 * data without a reference, so it must outlive them.
 */
#include "automation.hpp"

#include <cstdio>
#include <string>

#include "vuvi/app_identity.hpp"

namespace vuvi::desktop {

namespace {

// The driver asks for a browsing context; there is only ever the main window's view.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer web_view) {
  return WEBKIT_WEB_VIEW(web_view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer web_view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(kProductName).c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Set only when all three numbers are read: "1.4.2" gives 3 matches, "1.4" gives 2 and leaves
  // the version unset.
  if (std::sscanf(std::string(app_version()).c_str(), "%u.%u.%u", &major, &minor, &micro) == 3) {
    webkit_application_info_set_version(info, major, minor, micro);
  }
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), web_view);
}

}  // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView* web_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), web_view);
}

}  // namespace vuvi::desktop
