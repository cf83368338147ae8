#pragma once
// A short text that is equal for two drones exactly when their shareable
// settings are, so the interface can tell which drones share a configuration.
#include <string>

#include "settings/settings_map.hpp"

namespace vuvi {

// 16 lower-case hexadecimal digits of the 64-bit FNV-1a hash of every
// shareable entry in key order, each as key, "=", value, line feed. Held keys
// never change it; no shareable entry at all gives "cbf29ce484222325".
std::string settings_fingerprint(const SettingsMap& values);

}  // namespace vuvi
