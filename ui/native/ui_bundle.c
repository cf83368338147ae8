#include "vuvi/ui_bundle.h"

/* From the source glib-compile-resources generates (manual registration, so
 * nothing depends on a constructor surviving the static link). */
GResource *vuvi_ui_get_resource(void);
void vuvi_ui_register_resource(void);

GResource *vuvi_ui_bundle(void)
{
  static gsize registered = 0;
  if (g_once_init_enter(&registered)) {
    vuvi_ui_register_resource();
    g_once_init_leave(&registered, 1);
  }
  return vuvi_ui_get_resource();
}
