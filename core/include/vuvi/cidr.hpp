#pragma once
// IPv4 networks and the address ranges discovery cares about.
#include <cstdint>
#include <optional>
#include <string>

#include "vuvi/url.hpp"

namespace vuvi {

struct Cidr {
  Ipv4Address base = 0;
  std::uint8_t prefix = 0;  // 0 to 32

  // "{base}/{prefix}", base in dotted form as stored (not masked).
  std::string text() const;
  // The same network with its host bits cleared.
  Cidr masked() const;
  bool contains(Ipv4Address address) const;

  bool operator==(const Cidr&) const = default;
};

// The netmask of a prefix length; prefix 0 gives 0.
Ipv4Address prefix_mask(std::uint8_t prefix);

// The prefix length of a netmask whose one bits are contiguous from the top;
// nothing for any other mask.
std::optional<std::uint8_t> mask_prefix(Ipv4Address mask);

// 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16.
bool is_lan_address(Ipv4Address address);
// 100.64.0.0/10, used by overlay networks.
bool is_shared_address_space(Ipv4Address address);

}  // namespace vuvi
