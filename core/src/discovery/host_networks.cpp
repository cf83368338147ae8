/*
 * Lists the computer's IPv4 addresses through getifaddrs and its routes through the Linux routing
 * table file, both as host-order addresses with prefix lengths. Reading the route file is kept
 * apart from parsing its text, so the parser works on any string. A source that cannot be read
 * gives an empty list, and a malformed route row is skipped without losing the others.
 */
#include "discovery/host_networks.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <bit>
#include <fstream>
#include <sstream>
#include <string>

namespace vuvi {

namespace {
constexpr const char* kRouteTable = "/proc/net/route";

// /proc/net/route prints each address as the hexadecimal value of its
// network-order word (s_addr) on this machine.
std::optional<Ipv4Address> parse_route_word(const std::string& hex) {
  if (hex.size() != 8) return std::nullopt;
  std::uint32_t raw = 0;
  for (char c : hex) {
    int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    raw = (raw << 4) | static_cast<std::uint32_t>(digit);
  }
  // On a little-endian machine "0001A8C0" is read as 0x0001A8C0, and ntohl turns it into
  // 0xC0A80100, which is 192.168.1.0.
  return ntohl(raw);
}
}  // namespace

std::vector<InterfaceAddress> interface_addresses() {
  std::vector<InterfaceAddress> list;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return list;
  for (ifaddrs* entry = all; entry; entry = entry->ifa_next) {
    // An interface entry may carry no address, so the pointer is tested before its family is read.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask) continue;
    auto address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    auto mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
    list.push_back({address, static_cast<std::uint8_t>(std::popcount(mask))});
  }
  freeifaddrs(all);
  return list;
}

std::vector<Cidr> parse_proc_net_route(std::string_view text) {
  std::vector<Cidr> destinations;
  std::istringstream lines{std::string(text)};
  std::string line;
  std::getline(lines, line);  // column names
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
    // The mask is the eighth column; a shorter row is skipped and later columns are ignored.
    if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
    auto network = parse_route_word(destination);
    auto netmask = parse_route_word(mask);
    if (!network || !netmask) continue;
    destinations.push_back({*network, static_cast<std::uint8_t>(std::popcount(*netmask))});
  }
  return destinations;
}

std::vector<Cidr> routing_table_destinations() {
  std::ifstream file(kRouteTable);
  if (!file) return {};
  std::stringstream text;
  text << file.rdbuf();
  return parse_proc_net_route(text.str());
}

}  // namespace vuvi
