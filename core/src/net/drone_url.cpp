/*
 * Builds the HTTP URLs of a drone's services and holds the host name check that
 * DroneAddress::parse relies on. Both kinds of URL end in url_of, which inserts the host
 * unchecked, so the host must come from a DroneAddress. drone_url keeps the address as written,
 * while module_base_url first limits the port to kModulePorts and rewrites IPv6 addresses.
 */
#include "net/drone_url.hpp"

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

std::string drone_url(const DroneAddress& drone, DroneService service, std::string_view path) {
  return url_of(drone.text(), drone.is_ipv6(), drone.ports().of(service), path);
}

bool is_valid_host_name(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostNameLength) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = host.find('.', start);
    std::string_view label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
    // Empty labels cover a leading dot, a doubled dot and a trailing one: "a." leaves an empty
    // label after its dot and is refused.
    if (label.empty() || label.size() > kMaxLabelLength) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    if (!std::all_of(label.begin(), label.end(), is_label_char)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::string module_base_url(const DroneAddress& drone, std::uint16_t port) {
  if (std::find(kModulePorts.begin(), kModulePorts.end(), port) == kModulePorts.end()) {
    throw Error("port " + std::to_string(port) + " is not a module port");
  }
  if (drone.is_ipv6()) {
    // A DroneAddress marked IPv6 was read by parse_ipv6, so it reads again.
    return url_of(canonical_ipv6_text(*parse_ipv6(drone.text())), true, port, "");
  }
  return url_of(drone.text(), false, port, "");
}

std::string module_base_url(std::string_view host, std::uint16_t port) {
  // The overload called below checks the port too, but require would run before it and report a
  // bad host first.
  if (std::find(kModulePorts.begin(), kModulePorts.end(), port) == kModulePorts.end()) {
    throw Error("port " + std::to_string(port) + " is not a module port");
  }
  return module_base_url(DroneAddress::require(host), port);
}

}  // namespace vuvi
