// The host of a URL: domains to ASCII through libidn2, IP addresses, opaque hosts.
#include <idn2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "net/percent_encoding.hpp"
#include "net/url.hpp"
#include "runtime/text.hpp"

namespace vuvi {

namespace {

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

bool has_forbidden_domain_code_point(std::string_view text) {
  for (char c : text) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// The label separators UTS #46 maps to ".": full stop, ideographic full stop,
// fullwidth full stop and halfwidth ideographic full stop. Returns the length
// of the separator at `i`, or 0.
std::size_t separator_at(std::string_view text, std::size_t i) {
  if (text[i] == '.') return 1;
  static constexpr std::string_view kWide[] = {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"};
  for (std::string_view dot : kWide) {
    if (text.substr(i, dot.size()) == dot) return dot.size();
  }
  return 0;
}

// Owns a string libidn2 allocated.
struct Idn2String {
  char* text = nullptr;
  Idn2String() = default;
  Idn2String(const Idn2String&) = delete;
  Idn2String& operator=(const Idn2String&) = delete;
  ~Idn2String() { idn2_free(text); }
};

// One label through UTS #46. libidn2 is given labels one at a time because it
// checks hyphen placement and DNS lengths on every label of the name, which
// the URL Standard does not ask for; ASCII labels other than "xn--" ones need
// nothing but lower-casing.
std::optional<std::string> label_to_ascii(std::string_view label) {
  std::string text(label);
  if (is_ascii(label)) {
    text = ascii_lower(label);
    if (!text.starts_with("xn--")) return text;
    // An A-label is checked by decoding it.
  }
  Idn2String out;
  int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(text.c_str()),
                          reinterpret_cast<std::uint8_t**>(&out.text), IDN2_NONTRANSITIONAL);
  if (rc != IDN2_OK || out.text == nullptr) return std::nullopt;
  return std::string(out.text);
}

std::optional<Host> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  Host host;
  host.name = percent_encode(input, PercentEncodeSet::c0_control);
  host.kind = host.name.empty() ? HostKind::empty : HostKind::opaque;
  return host;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (is_ascii(domain)) {
    result = ascii_lower(domain);
  } else {
    // libidn2 reads C strings; a NUL is forbidden in any domain anyway.
    if (domain.find('\0') != std::string_view::npos) return std::nullopt;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= domain.size(); ++i) {
      std::size_t sep = i < domain.size() ? separator_at(domain, i) : 1;
      if (sep == 0) continue;
      std::optional<std::string> label = label_to_ascii(domain.substr(start, i - start));
      if (!label) return std::nullopt;
      result += *label;
      if (i < domain.size()) result += '.';
      i += sep - 1;
      start = i + 1;
    }
  }
  if (result.empty() || has_forbidden_domain_code_point(result)) return std::nullopt;
  return result;
}

std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    std::optional<Ipv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    Host host;
    host.kind = HostKind::ipv6;
    host.ipv6 = *address;
    return host;
  }
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return std::nullopt;

  // Invalid UTF-8 decodes to U+FFFD, which no domain may contain.
  std::optional<std::string> ascii = domain_to_ascii(decode_utf8_lossy(percent_decode(input)));
  if (!ascii) return std::nullopt;
  Host host;
  if (ends_in_a_number(*ascii)) {
    std::optional<Ipv4Address> address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    host.kind = HostKind::ipv4;
    host.ipv4 = *address;
    host.name = std::move(*ascii);
    return host;
  }
  host.kind = HostKind::domain;
  host.name = std::move(*ascii);
  return host;
}

std::string Host::serialize() const {
  switch (kind) {
    case HostKind::ipv4:
      return serialize_ipv4(ipv4);
    case HostKind::ipv6:
      return "[" + serialize_ipv6(ipv6) + "]";
    case HostKind::domain:
    case HostKind::opaque:
      return name;
    case HostKind::none:
    case HostKind::empty:
      break;
  }
  return {};
}

}  // namespace vuvi
