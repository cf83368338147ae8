/*
 * Does IPv4 network arithmetic on 32-bit addresses whose first octet is the top byte, and uses it
 * to classify, list and parse networks for a sweep. The masking all goes through prefix_mask. A
 * Cidr may carry host bits in its base, so code that needs the network address masks it first.
 */
#include "net/cidr.hpp"

#include <algorithm>

#include "runtime/text.hpp"

namespace vuvi {

namespace {
constexpr Cidr kLanNetworks[] = {
    {0x0A000000, 8},   // 10.0.0.0/8
    {0xAC100000, 12},  // 172.16.0.0/12
    {0xC0A80000, 16},  // 192.168.0.0/16
    {0xA9FE0000, 16},  // 169.254.0.0/16
};
constexpr Cidr kSharedAddressSpace = {0x64400000, 10};  // 100.64.0.0/10
}  // namespace

Ipv4Address prefix_mask(std::uint8_t prefix) {
  // Shifting a 32-bit value by 32 is undefined, so prefix 0 is answered before the shift. A /20
  // shifts by 12 and gives 0xFFFFF000.
  if (prefix == 0) return 0;
  if (prefix >= 32) return 0xFFFFFFFFu;
  return 0xFFFFFFFFu << (32 - prefix);
}

std::optional<std::uint8_t> mask_prefix(Ipv4Address mask) {
  std::uint8_t prefix = 0;
  while (prefix < 32 && (mask & (0x80000000u >> prefix))) ++prefix;
  if (prefix_mask(prefix) != mask) return std::nullopt;
  return prefix;
}

std::string Cidr::text() const { return serialize_ipv4(base) + "/" + std::to_string(prefix); }

Cidr Cidr::masked() const { return {base & prefix_mask(prefix), prefix}; }

bool Cidr::contains(Ipv4Address address) const {
  Ipv4Address mask = prefix_mask(prefix);
  return (address & mask) == (base & mask);
}

bool is_lan_address(Ipv4Address address) {
  for (const Cidr& network : kLanNetworks) {
    if (network.contains(address)) return true;
  }
  return false;
}

bool is_shared_address_space(Ipv4Address address) { return kSharedAddressSpace.contains(address); }

}  // namespace vuvi

namespace vuvi {

namespace {
constexpr std::uint8_t kLargestSweptPrefix = 20;  // /20 and wider: never host by host
}  // namespace

void add_unless_present(std::vector<Cidr>& list, const Cidr& network) {
  if (std::find(list.begin(), list.end(), network) == list.end()) list.push_back(network);
}

std::vector<Ipv4Address> subnet_hosts(const Cidr& network) {
  if (network.prefix == 32) return {network.base};
  if (network.prefix <= kLargestSweptPrefix || network.prefix >= 31) return {};
  std::uint32_t size = 1u << (32 - network.prefix);
  Ipv4Address first = network.base & prefix_mask(network.prefix);
  std::vector<Ipv4Address> hosts;
  hosts.reserve(size - 2);
  // Skips the network address (0) and the broadcast address (size - 1): a /24 has size 256 and
  // yields .1 to .254.
  for (std::uint32_t i = 1; i + 1 < size; ++i) hosts.push_back(first + i);
  return hosts;
}

std::optional<Cidr> parse_extra_cidr(std::string_view text) {
  auto slash = text.find('/');
  auto address = parse_ipv4_dotted_quad(trim_unicode_space(text.substr(0, slash)));
  if (!address) return std::nullopt;
  if (slash == std::string_view::npos) return Cidr{*address, 32};
  std::string_view digits = text.substr(slash + 1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so a long run of digits cannot overflow value. Leading zeros pass:
    // "/024" is 24.
    if (value > 32) return std::nullopt;
  }
  return Cidr{*address, static_cast<std::uint8_t>(value)};
}

}  // namespace vuvi

namespace vuvi {

bool is_sweepable_network(const Cidr& network) {
  bool size_ok = network.prefix == 32 || (network.prefix >= 21 && network.prefix <= 30);
  Ipv4Address base = network.masked().base;
  return size_ok && (is_lan_address(base) || is_shared_address_space(base)) && (base >> 24) != 169;
}

}  // namespace vuvi
