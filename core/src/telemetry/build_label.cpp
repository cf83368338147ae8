/*
 * Extracts a release tag and a build date from free-form build text. build_tag and build_date each
 * trim the text and try known shapes in a fixed order, sharing the word splitter and the number
 * parsers. The helpers work on views into the caller's text, and the results are copied into new
 * strings. Text that fits no shape is no error: build_tag falls back to the whole text and
 * build_date returns nothing.
 */
#include "telemetry/build_label.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "runtime/text.hpp"

namespace vuvi {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Counts the first byte and the continuation bytes (10xxxxxx) after it, so E2 80 89 gives 3. The
// result is at least 1 even on malformed text, which keeps the loop in words_of moving.
std::size_t code_point_length(std::string_view text, std::size_t at) {
  std::size_t length = 1;
  while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
  return length;
}

// Words of `text` split at runs of Unicode white space.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = code_point_length(text, at);
    // One code point trims to nothing exactly when it is white space.
    if (trim_unicode_space(text.substr(at, length)).empty()) {
      // In a run of white space start has already caught up with at, so no empty word is added.
      if (at > start) words.push_back(text.substr(start, at - start));
      start = at + length;
    }
    at += length;
  }
  if (at > start) words.push_back(text.substr(start, at - start));
  return words;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for empty text, so the number parsers test for that themselves.
bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// An unsigned number: an optional "+", then at least one digit.
template <typename Unsigned>
std::optional<Unsigned> parse_unsigned(std::string_view word) {
  // std::from_chars does not accept a leading "+".
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty() || !all_digits(word)) return std::nullopt;
  Unsigned value{};
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // Overflow ends here as well: "256" read as std::uint8_t gives nothing instead of a wrapped
  // value.
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// A signed number: an optional "+" or "-", then at least one digit.
std::optional<std::int32_t> parse_signed(std::string_view word) {
  bool negative = word.starts_with('-');
  if (negative || word.starts_with('+')) word.remove_prefix(1);
  if (word.empty() || !all_digits(word)) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : word) {
    magnitude = magnitude * 10 + (c - '0');
    // Stopping just past 2^31 keeps the 64-bit sum from overflowing on long input. 2147483648
    // itself passes, since it is valid with a minus sign; the range test below refuses it without
    // one.
    if (magnitude > std::int64_t{1} << 31) return std::nullopt;
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// "YYYY-MM-DD" at the start of `text`, by shape alone.
bool starts_with_iso_date(std::string_view text) {
  // The size test must come first, because the indexing and substr calls rely on ten characters
  // being there.
  return text.size() >= 10 && text[4] == '-' && text[7] == '-' && all_digits(text.substr(0, 4)) &&
         all_digits(text.substr(5, 2)) && all_digits(text.substr(8, 2));
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool is_month_any_case(std::string_view word) {
  std::string lower = ascii_lower(word);
  for (auto month : kMonths) {
    if (ascii_lower(month) == lower) return true;
  }
  return false;
}

// The month number 1 to 12 of an exact-case three-letter name.
std::optional<unsigned> month_number(std::string_view word) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == word) return static_cast<unsigned>(i + 1);
  }
  return std::nullopt;
}

std::string zero_padded(long value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

}  // namespace

std::optional<std::string> build_tag(std::string_view build) {
  std::string_view text = trim_unicode_space(build);
  std::string_view tag = text;

  // The last bracket of each kind counts: "a [x] [RC-7]" gives "RC-7", while "x] [y" has them in
  // the wrong order and falls through to the date shapes.
  std::size_t open = text.rfind('[');
  std::size_t close = text.rfind(']');
  std::vector<std::string_view> words = words_of(text);
  if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
    // Empty brackets settle the matter too: "build []" gives no tag instead of the whole text.
    tag = trim_unicode_space(text.substr(open + 1, close - open - 1));
  } else if (words.size() >= 5 && is_month_any_case(words[0]) && parse_unsigned<std::uint8_t>(words[1]) &&
             parse_unsigned<std::uint16_t>(words[2]) && words[3].find(':') != std::string_view::npos) {
    // Drop the leading date and time; the rest, re-joined, is the tag.
    std::string joined;
    // Four words are date and time, and the fifth that the condition demands means something is
    // left: "Mar 13 2025 10:22:01 stable build" gives "stable build". Without a fifth word the
    // whole text becomes the tag.
    for (std::size_t i = 4; i < words.size(); ++i) {
      if (i > 4) joined += ' ';
      joined += words[i];
    }
    return joined.empty() ? std::nullopt : std::optional<std::string>(joined);
  } else if (text.size() >= 11 && starts_with_iso_date(text)) {
    tag = text.substr(10);
    // "2025-03-13 - v4" leaves "v4". When only dashes and spaces follow the date,
    // find_first_not_of returns npos, and std::min turns that into removing all of it.
    tag.remove_prefix(std::min(tag.find_first_not_of("- "), tag.size()));
  }
  if (tag.empty()) return std::nullopt;
  return std::string(tag);
}

std::optional<std::string> build_date(std::string_view build) {
  std::string_view text = trim_unicode_space(build);
  if (starts_with_iso_date(text)) return std::string(text.substr(0, 10));

  std::vector<std::string_view> words = words_of(text);
  if (words.size() < 3) return std::nullopt;
  // Case matters here, unlike in build_tag: "mar 13 2025" gives no date.
  auto month = month_number(words[0]);
  auto day = parse_unsigned<std::uint32_t>(words[1]);
  auto year = parse_signed(words[2]);
  if (!month || !day || !year) return std::nullopt;
  if (*day < 1 || *day > 31 || *year < 2000 || *year > 2100) return std::nullopt;
  // "Mar 3 2025" becomes "2025-03-03"; the range test above keeps the year at four digits.
  return zero_padded(*year, 4) + "-" + zero_padded(*month, 2) + "-" + zero_padded(*day, 2);
}

}  // namespace vuvi
