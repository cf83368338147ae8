#pragma once
// What the web view may load, sent with every file of the interface bundle.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vuvi::desktop {

namespace policy_text {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool is_label_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

constexpr bool is_path_char(char c) {
  return is_label_char(c) || c == '.' || c == '_' || c == '~' || c == '/' || c == '%';
}

// Four decimal numbers 0 to 255 without leading zeros.
constexpr bool is_dotted_quad(std::string_view host) {
  int parts = 0;
  while (true) {
    std::size_t dot = host.find('.');
    std::string_view part = host.substr(0, dot);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (char c : part) {
      if (!is_digit(c)) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255 || ++parts > 4) return false;
    if (dot == std::string_view::npos) return parts == 4;
    host.remove_prefix(dot + 1);
  }
}

// A host name, or a dotted IPv4 address. A last label of digits or "0x" is
// read as a number by the page ("2130706433" is 127.0.0.1), so a policy
// naming it would not match the origin the page calls.
constexpr bool is_policy_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::string_view last;
  for (std::string_view rest = host;;) {
    std::size_t dot = rest.find('.');
    std::string_view label = rest.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!is_label_char(c)) return false;
    }
    last = label;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  bool numeric = last.size() > 1 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X');
  if (!numeric) {
    numeric = true;
    for (char c : last) numeric = numeric && is_digit(c);
  }
  return !numeric || is_dotted_quad(host);
}

}  // namespace policy_text

// The origin of the cloud service's base URL, as the policy names it
// ("http://127.0.0.1:8731" of "http://127.0.0.1:8731/"): http or https, a
// host name or dotted IPv4 address, an optional port 1 to 65535, then nothing
// or a path. Nothing for anything else, among it an IPv6 host (a policy
// cannot name one), so that no text of the build setting can end a directive
// or add one.
constexpr std::optional<std::string_view> cloud_policy_origin(std::string_view base_url) {
  std::size_t start = 0;
  if (base_url.starts_with("http://")) {
    start = 7;
  } else if (base_url.starts_with("https://")) {
    start = 8;
  } else {
    return std::nullopt;
  }
  std::size_t end = base_url.find('/', start);
  if (end == std::string_view::npos) end = base_url.size();
  std::string_view authority = base_url.substr(start, end - start);

  std::size_t colon = authority.find(':');
  if (!policy_text::is_policy_host(authority.substr(0, colon))) return std::nullopt;
  if (colon != std::string_view::npos) {
    std::string_view port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port[0] == '0') return std::nullopt;
    long value = 0;
    for (char c : port) {
      if (!policy_text::is_digit(c)) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value > 65535) return std::nullopt;
  }
  for (char c : base_url.substr(end)) {
    if (!policy_text::is_path_char(c)) return std::nullopt;
  }
  return base_url.substr(0, end);
}

// Scripts, frames and everything unlisted come only from the bundle. Images
// also from the drones' camera (plain HTTP on their web service's port, any
// host: drones are found at run time) and the two map tile services;
// connections only to the bundle, the cloud service at `cloud_origin` and the
// tile services. Every other drone exchange, the module probes among them,
// goes through the core, never the page; the command bridge is a script
// message handler, not an origin. `cloud_origin` as cloud_policy_origin
// gives it.
std::string content_security_policy(std::string_view cloud_origin);

// The policy for the cloud base URL this program was built with.
const std::string& window_content_policy();

}  // namespace vuvi::desktop
