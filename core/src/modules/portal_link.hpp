#pragma once
// Which URLs may be opened as pages of the cloud portal.
#include <string>
#include <string_view>

namespace vuvi {

// A portal page begins with the base URL followed by "/".
bool is_portal_page(std::string_view url, std::string_view base_url);

// `url` when it is a page of this build's portal; otherwise throws vuvi::Error
// "not the customer portal: {url}".
std::string checked_portal_page(std::string url);

}  // namespace vuvi
