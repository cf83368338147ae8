/*
 * Tells the airframe's own keys from the rest and splits a settings map into the two groups.
 */
#include "settings/held_keys.hpp"

#include <array>

namespace vuvi {

namespace {

constexpr std::array<std::string_view, 5> kHeldKeys = {
    "manage.hash", "manage.serial", "manage.uuid", "vision_gps.start_latitude", "vision_gps.start_longitude",
};

}  // namespace

bool is_held_key(std::string_view key) {
  for (std::string_view held : kHeldKeys) {
    if (key == held) return true;
    // The dot keeps look-alikes out: "manage.serial.old" is held, "manage.serials" is not.
    if (key.size() > held.size() && key.starts_with(held) && key[held.size()] == '.') return true;
  }
  return false;
}

SplitSettings split_held_keys(const SettingsMap& values) {
  SplitSettings split;
  for (const auto& [key, value] : values) {
    if (is_held_key(key)) {
      split.held.push_back(key);
    } else {
      // Keys arrive in ascending order, so the end is the right hint and saves a search.
      split.shareable.emplace_hint(split.shareable.end(), key, value);
    }
  }
  return split;
}

}  // namespace vuvi
