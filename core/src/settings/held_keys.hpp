#pragma once
// Settings that belong to one airframe (its identity and its GPS start
// point). They are never written to another drone, copied or fingerprinted.
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_map.hpp"

namespace vuvi {

// One of the airframe's own keys, or a key below one ("manage.hash.old").
bool is_held_key(std::string_view key);

struct SplitSettings {
  SettingsMap shareable;
  std::vector<std::string> held;  // in key order
};

SplitSettings split_held_keys(const SettingsMap& values);

}  // namespace vuvi
