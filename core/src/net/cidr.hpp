#pragma once
// IPv4 networks and the address ranges discovery cares about.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/ip_address.hpp"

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

// Networks worth sweeping beyond the own ones: a single address or a /21 to
// /30, private or shared address space, not link-local (169.x).
bool is_sweepable_network(const Cidr& network);

// The addresses a scan probes in a network: prefix 32 gives the address
// itself; /31 and networks of 4,096 addresses or more give nothing; otherwise
// every host between the network and broadcast addresses, ascending.
std::vector<Ipv4Address> subnet_hosts(const Cidr& network);

// Appends `network` unless the list holds it already: network lists keep
// their first-seen order without repeats.
void add_unless_present(std::vector<Cidr>& list, const Cidr& network);

// "a.b.c.d" or "a.b.c.d/n" as an operator passes extra networks: the address
// a dotted quad (white space around it allowed), n decimal 0 to 32 with an
// optional "+". The base is kept as written. Anything else is nothing.
std::optional<Cidr> parse_extra_cidr(std::string_view text);

}  // namespace vuvi
