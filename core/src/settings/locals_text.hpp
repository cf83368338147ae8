#pragma once
// The text form of a drone's current settings ("/locals"): one key=value per line.
#include <string_view>

#include "settings/settings_map.hpp"

namespace vuvi {

// Lines are split at line feeds and trimmed; empty lines, "#" comments and
// lines without "=" are skipped. Key and value are trimmed, one pair of
// surrounding double quotes comes off the value, and a repeated key keeps the
// last line's value.
SettingsMap parse_locals_text(std::string_view text);

}  // namespace vuvi
