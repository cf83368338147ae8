#pragma once
// `list_drones`: scan the computer's own networks, report what background work
// saw recently, and keep the background sweep and gateway search going.
#include <asio/awaitable.hpp>
#include <string>
#include <vector>

#include "discovery/address_sweep.hpp"
#include "discovery/discovery_memory.hpp"
#include "discovery/host_networks.hpp"
#include "discovery/merge_drone.hpp"
#include "net/cidr.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {

// A drone seen by background work stays in answers this long.
inline constexpr std::chrono::seconds kRecentlySeen{45};

struct ScanNetworks {
  std::vector<Cidr> listed;  // reported in `subnets`
  std::vector<Cidr> scan;    // probed host by host
};

// The own /21 to /31 networks plus the extra ones, listed as written and
// scanned with host bits cleared.
ScanNetworks scan_networks(const std::vector<InterfaceAddress>& own, const std::vector<Cidr>& extra);

// Every host of the scan networks, each once, in the order first met.
std::vector<Ipv4Address> scan_addresses(const std::vector<Cidr>& scan);

// Merges into `drones` a copy of every seen drone found at most 45 s before
// `now`, online, with the whole seconds since then as last_seen_s.
void add_recently_seen(DroneMap& drones, const std::map<std::string, SeenDrone>& seen, MonotonicTime now);

asio::awaitable<Json> list_drones(const std::vector<std::string>& extra_cidrs);

}  // namespace vuvi
