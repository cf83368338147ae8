/*
 * Folds the shareable settings into a 64-bit hash, byte by byte, and prints it at a fixed width.
 */
#include "settings/settings_fingerprint.hpp"

#include <cstdint>
#include <string_view>

#include "settings/held_keys.hpp"

namespace vuvi {

namespace {

constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kPrime = 0x100000001b3ULL;

void mix(std::uint64_t& hash, std::string_view bytes) {
  for (char c : bytes) {
    // Without the cast, a signed char above 0x7F would sign-extend and flip the upper hash bits
    // too.
    hash ^= static_cast<unsigned char>(c);
    hash *= kPrime;
  }
}

}  // namespace

std::string settings_fingerprint(const SettingsMap& values) {
  std::uint64_t hash = kOffsetBasis;
  for (const auto& [key, value] : values) {
    if (is_held_key(key)) continue;
    mix(hash, key);
    // Without separators, "ab" with "c" and "a" with "bc" would hash alike.
    mix(hash, "=");
    mix(hash, value);
    mix(hash, "\n");
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i) {
    // Filled from the right, lowest nibble last, so leading zeros stay.
    text[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
    hash >>= 4;
  }
  return text;
}

}  // namespace vuvi
