#include "discovery/background_sweep.hpp"

#include <algorithm>
#include <unordered_set>

#include "discovery/host_networks.hpp"
#include "discovery/merge_drone.hpp"
#include "discovery/route_memory.hpp"
#include "runtime/runtime.hpp"

namespace vuvi {

namespace {

bool inside_any(const std::vector<Cidr>& networks, Ipv4Address address) {
  return std::any_of(networks.begin(), networks.end(), [&](const Cidr& n) { return n.contains(address); });
}

// Clears "sweep running" however the sweep ends.
struct SweepRunningReset {
  ~SweepRunningReset() {
    DiscoveryMemory& memory = discovery_memory();
    std::lock_guard lock(memory.mutex);
    memory.sweep_running = false;
  }
};

}  // namespace

std::vector<Cidr> sweep_networks(const std::vector<Cidr>& scan, const std::vector<std::vector<Cidr>>& offers) {
  std::vector<Cidr> accepted;
  for (const auto& offer : offers) {
    for (const Cidr& network : offer) {
      Cidr masked = network.masked();
      if (!is_sweepable_network(masked) || inside_any(scan, masked.base)) continue;
      if (std::find(accepted.begin(), accepted.end(), masked) == accepted.end()) accepted.push_back(masked);
    }
  }
  return accepted;
}

std::vector<Ipv4Address> interleave_hosts(const std::vector<Cidr>& networks, std::size_t limit) {
  std::vector<std::vector<Ipv4Address>> hosts;
  for (const Cidr& n : networks) hosts.push_back(subnet_hosts(n));
  std::vector<Ipv4Address> list;
  for (std::size_t round = 0; list.size() < limit; ++round) {
    bool any = false;
    for (const auto& h : hosts) {
      if (round >= h.size()) continue;
      any = true;
      list.push_back(h[round]);
      if (list.size() == limit) break;
    }
    if (!any) break;
  }
  return list;
}

std::vector<Ipv4Address> known_drone_addresses(const DiscoveryMemory& memory) {
  std::vector<Ipv4Address> addresses;
  for (const KnownRoute& route : memory.known_routes) addresses.push_back(route.address);
  for (const auto& [key, seen] : memory.seen_drones) {
    for (const DroneRoute& route : seen.drone.routes) {
      if (auto a = parse_ipv4_dotted_quad(route.address)) addresses.push_back(*a);
    }
  }
  return addresses;
}

std::vector<Ipv4Address> known_drone_addresses() {
  DiscoveryMemory& memory = discovery_memory();
  std::lock_guard lock(memory.mutex);
  return known_drone_addresses(memory);
}

std::vector<Ipv4Address> take_sweep_batch(DiscoveryMemory& memory, const std::vector<Cidr>& scan,
                                          std::vector<Ipv4Address> new_sweep_list) {
  if (memory.sweep_running || new_sweep_list.empty()) return {};
  if (new_sweep_list != memory.sweep_list) {
    memory.sweep_list = std::move(new_sweep_list);
    memory.sweep_cursor = 0;
  }

  std::vector<Ipv4Address> batch;
  std::unordered_set<Ipv4Address> in_batch;
  auto add = [&](Ipv4Address a) {
    if (batch.size() < kSweepBatch && !inside_any(scan, a) && in_batch.insert(a).second) batch.push_back(a);
  };
  for (Ipv4Address a : known_drone_addresses(memory)) add(a);

  const auto& list = memory.sweep_list;
  std::size_t room = kSweepBatch - batch.size();
  std::size_t take = std::min(room, list.size());
  for (std::size_t i = 0; i < take; ++i) {
    Ipv4Address a = list[(memory.sweep_cursor + i) % list.size()];
    if (in_batch.insert(a).second) batch.push_back(a);  // repeats still use up room
  }
  memory.sweep_cursor = (memory.sweep_cursor + take) % list.size();

  if (!batch.empty()) memory.sweep_running = true;
  return batch;
}

void merge_sweep_results(const SweepResult& result) {
  remember_routes(result.drones, result.learned);
  auto now = std::chrono::steady_clock::now();
  DiscoveryMemory& memory = discovery_memory();
  std::lock_guard lock(memory.mutex);
  for (const Cidr& n : result.learned) {
    if (std::find(memory.learned_subnets.begin(), memory.learned_subnets.end(), n) == memory.learned_subnets.end()) {
      memory.learned_subnets.push_back(n);
    }
  }
  for (const DiscoveredDrone& drone : result.drones) {
    auto seen = memory.seen_drones.find(drone.hkey);
    if (seen == memory.seen_drones.end()) {
      memory.seen_drones.emplace(drone.hkey, SeenDrone{drone, now});
      continue;
    }
    DroneMap merged{{drone.hkey, seen->second.drone}};
    merge_drone(merged, drone);
    seen->second = SeenDrone{std::move(merged.begin()->second), now};
  }
}

void start_background_sweep(const std::vector<Cidr>& scan, const std::vector<Cidr>& call_learned) {
  DiscoveryMemory& memory = discovery_memory();
  std::vector<Cidr> learned, live, remembered;
  {
    std::lock_guard lock(memory.mutex);
    learned = memory.learned_subnets;
    live = memory.live_networks;
    for (const KnownRoute& route : memory.known_routes) remembered.push_back(route.subnet);
  }
  std::vector<Cidr> routed;
  for (const Cidr& destination : routing_table_destinations()) {
    if (is_sweepable_network(destination)) routed.push_back(destination);
  }
  auto networks = sweep_networks(scan, {call_learned, learned, routed, live, remembered});
  auto sweep_list = interleave_hosts(networks);

  std::vector<Ipv4Address> batch;
  SweepScope scope{networks, {}, {}};
  {
    std::lock_guard lock(memory.mutex);
    batch = take_sweep_batch(memory, scan, std::move(sweep_list));
    scope.full_limit_addresses = known_drone_addresses(memory);
  }
  if (batch.empty()) return;

  spawn_task(
      [](std::vector<Ipv4Address> batch, SweepScope scope) -> asio::awaitable<void> {
        SweepRunningReset reset;
        SweepResult result = co_await sweep_addresses(batch, kBackgroundSweepConcurrency, std::move(scope));
        merge_sweep_results(result);
      }(std::move(batch), std::move(scope)),
      [](std::exception_ptr) {
        // A failed sweep has already cleared its flag; the next call sweeps again.
      });
}

}  // namespace vuvi
