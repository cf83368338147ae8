/*
 * Takes the portal's base URL and app key from build macros, checks both at compile time and hands
 * out views of them. The accessors do no checking at run time, because a build with a malformed
 * setting does not compile.
 */
#include "modules/portal_settings.hpp"

namespace vuvi {

namespace {

constexpr std::string_view kPortalBaseUrl = VUVI_PORTAL_BASE_URL;
constexpr std::string_view kPortalAppKey = VUVI_PORTAL_APP_KEY;

constexpr bool is_portal_base(std::string_view url) {
  return url.starts_with("https://") && url.size() > 8 && !url.ends_with('/');
}

constexpr bool is_app_key(std::string_view key) {
  if (key.size() != 4) return false;
  for (char c : key) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

// A wrong setting stops the build instead of sending operators to a broken page.
static_assert(is_portal_base(kPortalBaseUrl), "VUVI_PORTAL_BASE_URL must be https:// without a trailing slash");
static_assert(is_app_key(kPortalAppKey), "VUVI_PORTAL_APP_KEY must be four lower-case ASCII letters");

}  // namespace

std::string_view portal_base_url() { return kPortalBaseUrl; }

std::string_view portal_app_key() { return kPortalAppKey; }

}  // namespace vuvi
