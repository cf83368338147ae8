#pragma once
// Who this application is.
#include <string_view>

#include "vuvi/json_text.hpp"

namespace vuvi {

inline constexpr std::string_view kProductName = "KALVERON Vuvi";
inline constexpr std::string_view kPlatform = "linux";
// Reverse-domain identifier; it also names the data directory.
inline constexpr std::string_view kAppId = "com.kalveron.vuvi";
std::string_view app_version();

// The `app_info` answer. This build never comes from an application store.
Json app_info();

}  // namespace vuvi
