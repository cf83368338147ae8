#pragma once
// A locked drone answers protected paths with its login page instead of the
// document asked for; that page is how the core knows a password is needed.
#include <cstddef>
#include <string_view>

namespace vuvi {

// The settings page (`/localsettings`, a form of a few hundred kilobytes at
// most): read by the settings and, to learn whether a password was taken, by
// the operations.
inline constexpr std::size_t kSettingsFormBodyLimit = 1024 * 1024;

// Whether decoded answer text is the drone's login page: after leading white
// space it begins with "<".
bool is_password_page(std::string_view text);

}  // namespace vuvi
