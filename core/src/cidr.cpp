/*
 * Converts between prefix lengths and netmasks and tests addresses against fixed networks, with
 * addresses held as 32-bit numbers whose top byte is the first octet.
 */
#include "vuvi/cidr.hpp"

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
  // Shifting a 32-bit value by 32 is undefined in C++, so prefix 0 needs its own answer.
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
