/*
 * Turns bytes into URL escapes and back, one byte at a time and without regard to character
 * boundaries. Both encoders decide through one membership test, and the single-byte form serves
 * callers that build a string piece by piece. Decoding takes no set and makes a single pass, so
 * "%2541" becomes "%41", not "A".
 */
#include "net/percent_encoding.hpp"

namespace vuvi {

namespace {

bool is_alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Setting bit 0x20 folds "A" to "a", so both cases give 10 to 15; callers must check is_hex
  // first.
  return (c | 0x20) - 'a' + 10;
}

bool in_set(unsigned char c, PercentEncodeSet set) {
  // Answering here first leaves only printable ASCII for the cases below, so c0_control has
  // nothing to add.
  if (c < 0x20 || c > 0x7E) return true;
  auto any_of = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
  switch (set) {
    case PercentEncodeSet::c0_control:
      return false;
    case PercentEncodeSet::fragment:
      return any_of(" \"<>`");
    case PercentEncodeSet::query:
      return any_of(" \"#<>");
    case PercentEncodeSet::special_query:
      return any_of(" \"#<>'");
    case PercentEncodeSet::path:
      return any_of(" \"#<>?^`{}");
    case PercentEncodeSet::userinfo:
      return any_of(" \"#<>?^`{}/:;=@[\\]|");
    case PercentEncodeSet::component:
      return any_of(" \"#<>?^`{}/:;=@[\\]|$%&+,");
    case PercentEncodeSet::path_segment:
      return any_of(" \"#<>?^`{}/\\%");
    case PercentEncodeSet::query_value:
      return !is_alnum(c) && !any_of("-_.:");
    case PercentEncodeSet::all_but_unreserved:
      return !is_alnum(c) && !any_of("-._~");
  }
  return true;
}

}  // namespace

void append_percent_encoded(std::string& out, char byte, PercentEncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto c = static_cast<unsigned char>(byte);
  if (!in_set(c, set)) {
    out += byte;
    return;
  }
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

std::string percent_encode(std::string_view bytes, PercentEncodeSet set) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) append_percent_encoded(out, c, set);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A cut-off or malformed escape falls through: "%4" and "%zz" stay as written.
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace vuvi
