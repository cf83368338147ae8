/*
 * Reduces typed text, be it a bare address, a hostname or a whole HTTP URL, to a host in one
 * spelling and has DroneAddress accept or refuse it. White space around the text goes first.
 * Dotted-quad and IPv6 literals are settled directly; the rest passes through the URL parser, of
 * which only the host is kept, so a port or path is dropped.
 */
#include "discovery/address_check.hpp"

#include "net/url.hpp"
#include "runtime/text.hpp"
#include "vuvi/error.hpp"

namespace vuvi {

namespace {

// IPv6 hosts get the same canonical text here as bare literals do, so both ways of typing one
// address agree.
std::string url_host_text(const Host& host) {
  return host.kind == HostKind::ipv6 ? canonical_ipv6_text(host.ipv6) : host.serialize();
}

// "Drone.Local." becomes "drone.local"; only ASCII letters are lowered.
std::string without_trailing_dots_lower(std::string host) {
  while (!host.empty() && host.back() == '.') host.pop_back();
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return host;
}

std::string host_of_typed_text(std::string_view text) {
  if (text.empty()) throw Error("enter a hostname or IP address");
  if (auto v4 = parse_ipv4_dotted_quad(text)) return serialize_ipv4(*v4);
  // Tried before a scheme is put in front, since an IPv6 address without brackets is no valid URL
  // host.
  if (auto v6 = parse_ipv6(text)) return canonical_ipv6_text(*v6);

  std::string url_text = text.find("://") != std::string_view::npos ? std::string(text) : "http://" + std::string(text);
  auto url = Url::parse(url_text);
  if (!url) throw Error("enter a valid hostname or IP address");
  if (url->scheme() != "http" && url->scheme() != "https") throw Error("only HTTP device addresses are supported");
  if (url->has_credentials()) throw Error("an address cannot contain credentials");
  if (!url->host() || url->host()->kind == HostKind::empty) throw Error("enter a valid hostname or IP address");
  const Host& host = *url->host();
  // "10.0.0.010" is 10.0.0.8 to a browser; an operator who typed it meant
  // another drone, so other spellings of a number name no address.
  if (host.kind == HostKind::ipv4) {
    std::string written = without_trailing_dots_lower(host.name);
    if (!parse_ipv4_dotted_quad(written)) throw Error(DroneAddress::refusal_text(written));
  }
  return without_trailing_dots_lower(url_host_text(host));
}

}  // namespace

DroneAddress checked_drone_host(std::string_view typed) {
  // Refuses what is no address, naming the host.
  return DroneAddress::require(host_of_typed_text(trim_unicode_space(typed)));
}

}  // namespace vuvi
