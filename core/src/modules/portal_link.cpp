/*
 * Checks by plain prefix comparison that a URL lies under the build's portal base URL.
 */
#include "modules/portal_link.hpp"

#include "modules/portal_settings.hpp"
#include "vuvi/error.hpp"

namespace vuvi {

// The size test comes first so that the index just past the base is in range; the bare base URL
// fails.
bool is_portal_page(std::string_view url, std::string_view base_url) {
  // The "/" ends the host: "https://portal.example.com.evil.net/" never passes.
  return url.size() > base_url.size() && url.starts_with(base_url) && url[base_url.size()] == '/';
}

std::string checked_portal_page(std::string url) {
  if (!is_portal_page(url, portal_base_url())) throw Error("not the customer portal: " + url);
  return url;
}

}  // namespace vuvi
