/*
 * Guards all of discovery's shared state with one mutex and returns copies, so callers can work on
 * them without the lock. Two flags serve as slots: starting a sweep or gateway search sets one,
 * and the matching end call must follow, or no later one can start. The mutex is not recursive, so
 * the callbacks run under it must not call back into the memory.
 */
#include "discovery/discovery_memory.hpp"

#include <algorithm>

#include "discovery/merge_drone.hpp"

namespace vuvi {

DiscoveryMemory& discovery_memory() {
  // Leaked on purpose: background sweeps may still use it during exit.
  static DiscoveryMemory* memory = new DiscoveryMemory();
  return *memory;
}

RememberedNetworks DiscoveryMemory::remembered_networks() const {
  std::lock_guard lock(mutex_);
  RememberedNetworks networks{learned_subnets_, live_networks_, {}};
  // Several known routes can share a subnet, so this list may hold repeats; both users of it in
  // discovery drop them.
  for (const KnownRoute& route : known_routes_) networks.of_known_routes.push_back(route.subnet);
  return networks;
}

void DiscoveryMemory::learn_subnets(const std::vector<Cidr>& networks) {
  std::lock_guard lock(mutex_);
  for (const Cidr& n : networks) add_unless_present(learned_subnets_, n);
}

bool DiscoveryMemory::record_live_network(const Cidr& network) {
  std::lock_guard lock(mutex_);
  if (std::find(live_networks_.begin(), live_networks_.end(), network) != live_networks_.end()) return false;
  live_networks_.push_back(network);
  return true;
}

void DiscoveryMemory::record_sightings(const std::vector<DiscoveredDrone>& drones, MonotonicTime now) {
  std::lock_guard lock(mutex_);
  for (const DiscoveredDrone& drone : drones) {
    auto seen = seen_drones_.find(drone.hkey);
    if (seen == seen_drones_.end()) {
      seen_drones_.emplace(drone.hkey, SeenDrone{drone, now});
      continue;
    }
    // merge_drone works on a map, so the earlier sighting is put in a map of one entry, merged
    // with the new one and moved back out. The seen time is replaced, which restarts the drone's
    // age.
    DroneMap merged{{drone.hkey, seen->second.drone}};
    merge_drone(merged, drone);
    seen->second = SeenDrone{std::move(merged.begin()->second), now};
  }
}

std::map<std::string, SeenDrone> DiscoveryMemory::seen_drones() const {
  std::lock_guard lock(mutex_);
  return seen_drones_;
}

std::vector<Ipv4Address> DiscoveryMemory::known_drone_addresses() const {
  std::lock_guard lock(mutex_);
  return known_drone_addresses_locked();
}

// The caller must already hold the mutex; start_sweep does, and locking again here would deadlock.
// An address may appear twice, once from a known route and once from a seen drone.
std::vector<Ipv4Address> DiscoveryMemory::known_drone_addresses_locked() const {
  std::vector<Ipv4Address> addresses;
  for (const KnownRoute& route : known_routes_) addresses.push_back(route.address);
  for (const auto& [key, seen] : seen_drones_) {
    for (const DroneRoute& route : seen.drone.routes) {
      // Routes whose address is not a dotted quad, such as a host name, are left out.
      if (auto a = parse_ipv4_dotted_quad(route.address)) addresses.push_back(*a);
    }
  }
  return addresses;
}

std::vector<KnownRoute> DiscoveryMemory::known_routes() const {
  std::lock_guard lock(mutex_);
  return known_routes_;
}

void DiscoveryMemory::set_known_routes(std::vector<KnownRoute> routes) {
  std::lock_guard lock(mutex_);
  known_routes_ = std::move(routes);
}

std::optional<DiscoveryMemory::RoutesChange> DiscoveryMemory::change_known_routes(
    const std::function<bool(std::vector<KnownRoute>&)>& change) {
  std::lock_guard lock(mutex_);
  if (!change(known_routes_)) return std::nullopt;
  // Copy and number are taken under the same lock, so a higher generation always belongs to a
  // later state of the routes. A change reported as false uses up no number.
  return RoutesChange{known_routes_, ++routes_generation_};
}

std::optional<SweepBatch> DiscoveryMemory::start_sweep(const NextBatch& next_batch) {
  std::lock_guard lock(mutex_);
  if (sweep_running_) return std::nullopt;
  // The same snapshot of known addresses feeds the batch choice and travels with the batch, so
  // both see one state.
  SweepBatch batch{{}, known_drone_addresses_locked()};
  batch.addresses = next_batch(sweep_list_, batch.known_drone_addresses);
  // An empty batch leaves the slot free, as its caller gets nothing and would never give the slot
  // back.
  if (batch.addresses.empty()) return std::nullopt;
  sweep_running_ = true;
  return batch;
}

void DiscoveryMemory::end_sweep() {
  std::lock_guard lock(mutex_);
  sweep_running_ = false;
}

bool DiscoveryMemory::sweep_running() const {
  std::lock_guard lock(mutex_);
  return sweep_running_;
}

SweepList DiscoveryMemory::sweep_list() const {
  std::lock_guard lock(mutex_);
  return sweep_list_;
}

bool DiscoveryMemory::start_gateway_search_if_due(std::vector<std::string> network_signature, MonotonicTime now,
                                                  std::chrono::steady_clock::duration interval) {
  std::lock_guard lock(mutex_);
  bool changed = network_signature != network_signature_;
  // Done before the running check, so live networks of the old signature are dropped even when no
  // search starts.
  if (changed) {
    network_signature_ = std::move(network_signature);
    live_networks_.clear();
  }
  bool due = !last_gateway_search_ || changed || now - *last_gateway_search_ >= interval;
  if (gateway_search_running_ || !due) return false;
  gateway_search_running_ = true;
  // The interval counts from the start of a search, not its end.
  last_gateway_search_ = now;
  return true;
}

void DiscoveryMemory::end_gateway_search() {
  std::lock_guard lock(mutex_);
  gateway_search_running_ = false;
}

bool DiscoveryMemory::gateway_search_running() const {
  std::lock_guard lock(mutex_);
  return gateway_search_running_;
}

}  // namespace vuvi
