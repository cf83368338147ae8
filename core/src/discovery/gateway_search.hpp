#pragma once
// The gateway search: which common private /24 networks answer at their usual
// gateway address, so that drones on them can be swept although the computer
// has no address there.
#include <chrono>
#include <string>
#include <vector>

#include "discovery/host_networks.hpp"
#include "net/cidr.hpp"

namespace vuvi {

inline constexpr std::chrono::seconds kGatewaySearchInterval{60};

// The sorted, distinct texts that tell whether the computer's networks changed:
// "{address}/{prefix}" per interface address, "route {network}/{prefix}" per
// sweepable route.
std::vector<std::string> network_signature(const std::vector<InterfaceAddress>& addresses,
                                           const std::vector<Cidr>& routes);

// 192.168.k.0/24, 10.k.0.0/24 and 172.16-31.0.0/24 (528 networks), without
// those a known network contains or shares its first three octets with.
std::vector<Cidr> gateway_candidates(const std::vector<Cidr>& known);

// Starts a search when none runs and the last one began 60 s ago or more, or
// the network signature changed (which also forgets the live networks).
void start_gateway_search_if_due(const std::vector<Cidr>& scan);

}  // namespace vuvi
