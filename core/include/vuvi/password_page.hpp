#pragma once
// A locked drone answers protected paths with its login page instead of the
// document asked for; that page is how the core knows a password is needed.
#include <string_view>

namespace vuvi {

// Whether decoded answer text is the drone's login page: after leading white
// space it begins with "<".
bool is_password_page(std::string_view text);

}  // namespace vuvi
