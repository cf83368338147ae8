// The floor of the start-up benchmark: a GTK window of the program's size
// holding one WebKit web view that loads an empty page, and nothing else.
// Like the program it enables the web process sandbox and, with
// --automation, lets WebKitWebDriver drive it, so both start the same way.
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

enum { kWidth = 1440, kHeight = 900 };

static const char kEmptyPage[] = "<!doctype html><html><head><title>empty</title></head><body></body></html>";

// The driver asks for a browsing context; the window's view is the only one.
static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer view) {
  (void)session;
  return WEBKIT_WEB_VIEW(view);
}

static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer view) {
  (void)context;
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "empty_window: cannot open the display\n");
    return 1;
  }
  gboolean automation = FALSE;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--automation") == 0) {
      automation = TRUE;
    } else {
      fprintf(stderr, "empty_window: unknown argument `%s`\n", argv[i]);
      return 2;
    }
  }

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", automation, NULL));
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "empty");
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  webkit_web_view_load_html(view, kEmptyPage, NULL);
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return 0;
}
