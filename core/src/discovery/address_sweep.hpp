#pragma once
// Probing a list of IPv4 addresses for drone agents and turning the answers
// into drones: the heart of every scan and sweep.
#include <asio/awaitable.hpp>
#include <optional>
#include <string>
#include <vector>

#include "discovery/discovered_drone.hpp"
#include "net/cidr.hpp"
#include "net/connect_limit.hpp"
#include "net/http_client.hpp"
#include "runtime/gate.hpp"

namespace vuvi {

struct ProbeHit {
  std::string hkey;
  DroneRoute route;
};

// Connects to port 5050 within `limit` (without a network: 2.5 s), then asks
// `/hkey` through `client`. Nothing when the address does not accept or names
// no valid key. A connection that stands counts as an answer of the network.
asio::awaitable<std::optional<ProbeHit>> probe_address(Ipv4Address address, Gate& gate, HttpClient& client,
                                                        ProbeLimit limit = {});

struct SweepResult {
  std::vector<DiscoveredDrone> drones;  // by identity key
  std::vector<Cidr> learned;            // networks read from the drones' interface listings
};

// Probes every address (`concurrency` at a time) with a scanning client of its
// own, groups the hits by key, orders each drone's routes by latency and names
// their interfaces from the drone's `/ifconfig`. `scope` tells which network
// each address shares its connect limit with, and which keep the full limit.
asio::awaitable<SweepResult> sweep_addresses(const std::vector<Ipv4Address>& addresses, std::size_t concurrency,
                                             SweepScope scope);

// Applies one drone's interface listing to its routes; returns the networks
// the listing taught (empty when it recorded no address at all).
std::vector<Cidr> apply_ifconfig(std::string_view listing_text, DiscoveredDrone& drone);

}  // namespace vuvi
