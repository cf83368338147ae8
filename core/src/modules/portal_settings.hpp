#pragma once
// The cloud portal this build opens pages of: build settings, read here only.
#include <string_view>

namespace vuvi {

// "https://..." without a trailing slash.
std::string_view portal_base_url();

// The four lower-case letters the flight-records portal knows this program by.
std::string_view portal_app_key();

}  // namespace vuvi
