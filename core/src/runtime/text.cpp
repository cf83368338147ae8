#include "runtime/text.hpp"

#include <cstdint>

namespace vuvi {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

struct Sequence {
  std::size_t length;  // bytes taken: the whole sequence, or the maximal invalid subpart
  bool valid;
};

// Reads the UTF-8 sequence at `i`. An invalid one covers its lead byte plus
// every continuation byte that was still acceptable, as the WHATWG decoder does.
Sequence read_sequence(std::string_view s, std::size_t i) {
  auto b = static_cast<std::uint8_t>(s[i]);
  if (b < 0x80) return {1, true};
  std::size_t need;
  std::uint8_t lower = 0x80, upper = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lower = 0xA0;
    if (b == 0xED) upper = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lower = 0x90;
    if (b == 0xF4) upper = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return {k, false};
    auto c = static_cast<std::uint8_t>(s[i + k]);
    if (c < lower || c > upper) return {k, false};
    lower = 0x80;
    upper = 0xBF;
  }
  return {need + 1, true};
}

// Decodes one code point of valid UTF-8 at `i` of length `len`.
char32_t code_point(std::string_view s, std::size_t i, std::size_t len) {
  auto b = static_cast<std::uint8_t>(s[i]);
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
  return c;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    Sequence seq = read_sequence(bytes, i);
    if (seq.valid) {
      out.append(bytes.substr(i, seq.length));
    } else {
      out.append(kReplacement);
    }
    i += seq.length;
  }
  return out;
}

std::string_view trim_unicode_space(std::string_view text) {
  // Leading: walk forward over white-space code points.
  std::size_t begin = 0;
  while (begin < text.size()) {
    Sequence seq = read_sequence(text, begin);
    if (!seq.valid || !is_white_space(code_point(text, begin, seq.length))) break;
    begin += seq.length;
  }
  // Trailing: step back to each code point's lead byte.
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t lead = end - 1;
    while (lead > begin && (static_cast<std::uint8_t>(text[lead]) & 0xC0) == 0x80) --lead;
    Sequence seq = read_sequence(text, lead);
    if (!seq.valid || seq.length != end - lead || !is_white_space(code_point(text, lead, seq.length))) break;
    end = lead;
  }
  return text.substr(begin, end - begin);
}

}  // namespace vuvi
