/*
 * Copies a value byte by byte and writes whatever may not stand as it is as an upper-case escape:
 * the UTF-8 bytes of "é" become "%C3%A9", and a "%" already present becomes "%25".
 */
#include "net/query_value.hpp"

namespace vuvi {

namespace {

bool sent_as_is(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == ':';
}

}  // namespace

std::string encode_query_value(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(value.size());
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if (sent_as_is(c)) {
      encoded += ch;
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  return encoded;
}

}  // namespace vuvi
