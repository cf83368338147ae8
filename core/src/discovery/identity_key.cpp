/*
 * Normalises an answer body into a key by decoding, trimming, checking and finally lower-casing
 * it, so that the same key sent in either case compares equal.
 */
#include "discovery/identity_key.hpp"

#include <algorithm>

#include "runtime/text.hpp"

namespace vuvi {

namespace {
constexpr std::size_t kKeyLength = 32;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
}  // namespace

std::optional<std::string> identity_key_from_body(std::string_view body) {
  std::string text = decode_utf8_lossy(body);
  std::string key(trim_unicode_space(text));
  // The size counts bytes, and a non-ASCII character fails the digit test.
  if (key.size() != kKeyLength || !std::all_of(key.begin(), key.end(), is_hex_digit)) return std::nullopt;
  std::transform(key.begin(), key.end(), key.begin(), [](char c) { return c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c; });
  return key;
}

}  // namespace vuvi
