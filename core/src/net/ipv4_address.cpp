// IPv4 hosts: the URL Standard's lenient number forms and the strict dotted quad.
#include "net/ip_address.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuvi {

namespace {

// Numbers past this only ever fail; stopping here keeps "9999999999999999999999"
// from overflowing while still failing as too large.
constexpr std::uint64_t kNumberCeiling = std::uint64_t{1} << 40;
constexpr std::size_t kMaxParts = 4;

// Reads the character as a hex digit first and compares with the radix last, so '8' in octal and
// 'a' in decimal both give -1.
int digit_value(char c, int radix) {
  int value;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else {
    return -1;
  }
  return value < radix ? value : -1;
}

// One dot-separated part: decimal, "0"-prefixed octal or "0x"-prefixed hex.
std::optional<std::uint64_t> parse_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // Hex has to be tested before octal, since "0x10" also starts with '0'. A lone "0" fits neither
  // branch and stays decimal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int d = digit_value(c, radix);
    if (d < 0) return std::nullopt;
    // Past the ceiling, digits are still validated but no longer added. The value stays below
    // 2^44, so it cannot wrap round to a small number that would pass the callers' range checks.
    if (value < kNumberCeiling) value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
  }
  return value;  // "0x" alone is 0
}

// Never returns an empty vector: empty text gives one empty part and "1.2." gives "1", "2" and "".
// The callers' parts.back() depends on this. The parts are views into `text`, which must outlive
// them.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  bool all_digits = !last.empty();
  for (char c : last) all_digits = all_digits && c >= '0' && c <= '9';
  // The digit test matters for labels such as "09", which parse_number refuses as octal but which
  // still count as a number here.
  return all_digits || parse_number(last).has_value();
}

std::optional<Ipv4Address> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_dots(input);
  // Empty input keeps its single empty part, which parse_number then refuses, so numbers.back()
  // below always has an element.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > kMaxParts) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<std::uint64_t> n = parse_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills every byte the earlier ones left.
  std::uint64_t last = numbers.back();
  // One part may reach 2^32 - 1, two leave 24 bits for the last, four leave 8. In "127.1" the last
  // number 1 is checked against 2^24.
  if (last >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = last;
  // For "127.1" this adds 127 << 24 to 1, giving 0x7F000001.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<Ipv4Address>(address);
}

std::optional<Ipv4Address> parse_ipv4_dotted_quad(std::string_view input) {
  std::vector<std::string_view> parts = split_dots(input);
  if (parts.size() != kMaxParts) return std::nullopt;
  Ipv4Address address = 0;
  for (std::string_view part : parts) {
    // Three digits at most keep `value` at 999 or less, so it cannot overflow before the range
    // check.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    unsigned value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255) return std::nullopt;
    address = (address << 8) | value;
  }
  return address;
}

std::string serialize_ipv4(Ipv4Address address) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    text += std::to_string((address >> shift) & 0xFF);
    if (shift > 0) text += '.';
  }
  return text;
}

}  // namespace vuvi
