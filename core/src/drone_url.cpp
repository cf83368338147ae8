/*
 * Joins a host, a port and a path into an http URL. drone_url checks nothing and only decides on
 * brackets, so the address has to be checked beforehand; module_base_url checks port and host
 * itself and throws on either. Both end in url_of.
 */
#include "vuvi/drone_url.hpp"

#include <arpa/inet.h>

#include <algorithm>

#include "vuvi/error.hpp"

namespace vuvi {

namespace {

constexpr std::size_t kMaxHostNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

std::string url_of(std::string_view host, bool bracket, std::uint16_t port, std::string_view path) {
  std::string url = "http://";
  if (bracket) url += '[';
  url += host;
  if (bracket) url += ']';
  url += ':';
  url += std::to_string(port);
  url += path;
  return url;
}

bool is_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

std::string drone_url(std::string_view address, std::uint16_t port, std::string_view path) {
  // Host names and IPv4 addresses never contain a colon; IPv6 addresses always do.
  bool ipv6 = address.find(':') != std::string_view::npos;
  return url_of(address, ipv6, port, path);
}

// Walks the labels between the dots, each 1 to 63 characters long. An empty label fails, so "a..b"
// is refused, and so is "drone." because the text after its last dot is empty.
bool is_valid_host_name(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostNameLength) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = host.find('.', start);
    std::string_view label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
    if (label.empty() || label.size() > kMaxLabelLength) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    if (!std::all_of(label.begin(), label.end(), is_label_char)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::string module_base_url(std::string_view host, std::uint16_t port) {
  if (std::find(kModulePorts.begin(), kModulePorts.end(), port) == kModulePorts.end()) {
    throw Error("port " + std::to_string(port) + " is not a module port");
  }
  std::string text(host);
  // inet_pton reads up to the first NUL; text carrying one is never an address.
  bool has_nul = text.find('\0') != std::string::npos;
  in_addr v4{};
  if (!has_nul && inet_pton(AF_INET, text.c_str(), &v4) == 1) return url_of(text, false, port, "");
  in6_addr v6{};
  if (!has_nul && inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    char canonical[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &v6, canonical, sizeof canonical);
    return url_of(canonical, true, port, "");
  }
  // Text with a NUL skips both parses above and fails here too, since NUL is no label character,
  // so it ends in the throw.
  if (is_valid_host_name(host)) return url_of(host, false, port, "");
  throw Error("not an address: " + text);
}

}  // namespace vuvi
