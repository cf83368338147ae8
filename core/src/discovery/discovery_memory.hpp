#pragma once
// What discovery remembers for the life of the process, behind one lock that
// is held only to copy or update, never across a network wait.
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "discovery/discovered_drone.hpp"
#include "net/cidr.hpp"

namespace vuvi {

using MonotonicTime = std::chrono::steady_clock::time_point;

// One remembered address at which a drone answered.
struct KnownRoute {
  Ipv4Address address = 0;
  Cidr subnet;
  std::string hkey;
  std::uint64_t last_seen = 0;  // seconds since 1970, UTC

  bool operator==(const KnownRoute&) const = default;
};

struct SeenDrone {
  DiscoveredDrone drone;
  MonotonicTime seen_at;
};

struct DiscoveryMemory {
  std::mutex mutex;  // guards every member below

  std::vector<Ipv4Address> sweep_list;  // at most 8192 addresses, in sweep order
  std::size_t sweep_cursor = 0;
  std::vector<Cidr> learned_subnets;  // only grows
  std::vector<Cidr> live_networks;
  std::vector<std::string> network_signature;
  std::vector<KnownRoute> known_routes;
  std::optional<MonotonicTime> last_gateway_search;
  std::map<std::string, SeenDrone> seen_drones;
  bool sweep_running = false;
  bool gateway_search_running = false;
};

// The process-wide memory, created empty on first use.
DiscoveryMemory& discovery_memory();

}  // namespace vuvi
