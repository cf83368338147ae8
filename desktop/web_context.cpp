#include "web_context.hpp"

#include "asset_scheme.hpp"
#include "vuvi/data_dir.hpp"

namespace vuvi::desktop {

namespace {

// Below the application data directory, beside the routes file.
constexpr char kWebDataDirName[] = "webkit";
constexpr char kWebCacheDirName[] = "webkit-cache";

WebKitWebsiteDataManager* create_data_manager() {
  auto data_dir = app_data_dir();
  if (!data_dir) return webkit_website_data_manager_new_ephemeral();
  const std::string data = (*data_dir / kWebDataDirName).string();
  const std::string cache = (*data_dir / kWebCacheDirName).string();
  return webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
                                         nullptr);
}

}  // namespace

WebKitWebContext* create_web_context() {
  WebKitWebsiteDataManager* data_manager = create_data_manager();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);

  // Off by default in this API; the page gets no more of the system than it needs.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  register_asset_scheme(context);
  return context;
}

}  // namespace vuvi::desktop
