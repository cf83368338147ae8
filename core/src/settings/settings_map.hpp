#pragma once
// A drone's settings: dotted key to value text. std::string compares as
// unsigned bytes, so the map is in byte-wise key order, the order in which
// settings are written and fingerprinted.
#include <map>
#include <string>

namespace vuvi {

using SettingsMap = std::map<std::string, std::string>;

}  // namespace vuvi
