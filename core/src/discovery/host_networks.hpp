#pragma once
// The computer's own IPv4 addresses and routes, as discovery sees them.
#include <vector>

#include "net/cidr.hpp"

namespace vuvi {

struct InterfaceAddress {
  Ipv4Address address = 0;
  std::uint8_t prefix = 0;  // the number of one bits of the netmask
};

// Every IPv4 address of every interface, in the system's order. An
// enumeration failure is an empty list.
std::vector<InterfaceAddress> interface_addresses();

// The destinations of the IPv4 routing table (network and prefix), in table
// order; empty when the table cannot be read.
std::vector<Cidr> routing_table_destinations();

// Reads the text of /proc/net/route.
std::vector<Cidr> parse_proc_net_route(std::string_view text);

}  // namespace vuvi
