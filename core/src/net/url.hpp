#pragma once
// URLs as browsers read them (the WHATWG URL Standard), for absolute input.
// Typed drone addresses go through this parser so that "10.0.0.7:8080",
// "http://[fe80::1]/" and "Drone-7.LAN." mean what a browser would make of
// them. Bad input is an empty result, never an exception.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/ip_address.hpp"

namespace vuvi {

enum class HostKind : std::uint8_t {
  none,    // the URL has no host at all ("mailto:x"); never the kind of a Host
  empty,   // "file:///x", "sc://"
  domain,  // ASCII, lower case, Punycode for non-ASCII labels
  ipv4,
  ipv6,
  opaque,  // the host of a non-special URL, kept percent-encoded as written
};

struct Host {
  HostKind kind = HostKind::empty;
  // The domain or the opaque host; for an IPv4 host the ASCII text it was read
  // from ("0x7f.1" for 127.0.0.1); empty for the other kinds.
  std::string name;
  Ipv4Address ipv4 = 0;
  Ipv6Address ipv6{};

  // The host as a URL writes it: dotted IPv4, IPv6 in square brackets.
  std::string serialize() const;

  bool operator==(const Host&) const = default;
};

// The host parser: "[...]" is IPv6; a domain is percent-decoded, mapped to
// ASCII (UTS #46, non-transitional) and read as IPv4 when it ends in a
// number ("0x7f.1", "10.0.0.7."). `is_opaque` selects the rules of a
// non-special URL. Empty input fails unless opaque.
std::optional<Host> parse_host(std::string_view input, bool is_opaque = false);

// Domain to ASCII: ASCII input is only lower-cased; other input goes through
// libidn2. Fails on an empty result or a forbidden domain code point.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// http, https, ws, wss, ftp and file.
bool is_special_scheme(std::string_view scheme);
// 80 for http and ws, 443 for https and wss, 21 for ftp; none otherwise.
std::optional<std::uint16_t> default_port(std::string_view scheme);

class Url {
 public:
  // Parses absolute URL text; relative references fail as there is no base.
  static std::optional<Url> parse(std::string_view input);

  const std::string& scheme() const { return scheme_; }  // lower case, no ":"
  bool is_special() const { return is_special_scheme(scheme_); }
  const std::string& username() const { return username_; }  // percent-encoded
  const std::string& password() const { return password_; }  // percent-encoded
  bool has_credentials() const { return !username_.empty() || !password_.empty(); }

  const std::optional<Host>& host() const { return host_; }
  HostKind host_kind() const { return host_ ? host_->kind : HostKind::none; }
  // The serialised host ("example.com", "10.0.0.7", "[fe80::1]"); empty when none.
  std::string hostname() const;
  // Absent when the URL names none or names its scheme's default port.
  std::optional<std::uint16_t> port() const { return port_; }

  bool has_opaque_path() const { return opaque_path_; }
  // "/a/b" for a hierarchical path, the text itself for an opaque one.
  std::string pathname() const;
  // Without the leading "?" / "#"; absent differs from empty ("http://h/?").
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // The whole URL in its normal form.
  std::string href() const;

 private:
  friend class UrlParser;
  Url() = default;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::vector<std::string> path_;  // segments; one item holding an opaque path
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace vuvi
