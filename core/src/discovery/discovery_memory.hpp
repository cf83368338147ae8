#pragma once
// What discovery remembers for the life of the process. Every operation takes
// the memory's lock only to copy or update, never across a network wait; the
// "sweep running" and "gateway search running" slots are taken and given back
// through it, so two sweeps or two searches can never run at once.
#include <chrono>
#include <cstdint>
#include <functional>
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

// The addresses the background sweep walks, at most 8192 in sweep order, and
// where the next batch starts.
struct SweepList {
  std::vector<Ipv4Address> addresses;
  std::size_t cursor = 0;
};

// The networks the memory offers the background sweep, in offer order.
struct RememberedNetworks {
  std::vector<Cidr> learned;
  std::vector<Cidr> live;
  std::vector<Cidr> of_known_routes;
};

// A batch of the background sweep, holding the sweep slot.
struct SweepBatch {
  std::vector<Ipv4Address> addresses;
  // The addresses of drones known to live there: they keep the full connect limit.
  std::vector<Ipv4Address> known_drone_addresses;
};

class DiscoveryMemory {
 public:
  // ---- networks
  RememberedNetworks remembered_networks() const;
  // Adds the networks not learned yet; learned networks are never forgotten.
  void learn_subnets(const std::vector<Cidr>& networks);
  // True when the network was new to the live networks.
  bool record_live_network(const Cidr& network);

  // ---- drones seen by the background sweep
  // Merges each drone into what was seen of it before, seen now.
  void record_sightings(const std::vector<DiscoveredDrone>& drones, MonotonicTime now);
  std::map<std::string, SeenDrone> seen_drones() const;
  // The addresses of the remembered routes, then of the seen drones' routes.
  std::vector<Ipv4Address> known_drone_addresses() const;

  // ---- known routes
  std::vector<KnownRoute> known_routes() const;
  void set_known_routes(std::vector<KnownRoute> routes);
  // Runs `change` on the known routes under the lock. When it reports a change,
  // returns a copy of the routes and a generation number that grows with every
  // change, so that saves finishing out of order can keep the newest.
  struct RoutesChange {
    std::vector<KnownRoute> routes;
    std::uint64_t generation = 0;
  };
  std::optional<RoutesChange> change_known_routes(const std::function<bool(std::vector<KnownRoute>&)>& change);

  // ---- the background sweep's slot
  // Unless a sweep is running, `next_batch` picks the batch from the sweep
  // list (which it may refresh) and the known drone addresses, under the lock.
  // A non-empty batch takes the slot, held until end_sweep(); nothing when a
  // sweep is running or the batch is empty.
  using NextBatch = std::function<std::vector<Ipv4Address>(SweepList& sweep, const std::vector<Ipv4Address>& known)>;
  std::optional<SweepBatch> start_sweep(const NextBatch& next_batch);
  void end_sweep();
  bool sweep_running() const;
  SweepList sweep_list() const;

  // ---- the gateway search's slot
  // A search is due on the first call, when the network signature changed
  // (which also forgets the live networks) and `interval` after the last one.
  // Takes the slot when due and none is running; held until end_gateway_search().
  bool start_gateway_search_if_due(std::vector<std::string> network_signature, MonotonicTime now,
                                   std::chrono::steady_clock::duration interval);
  void end_gateway_search();
  bool gateway_search_running() const;

 private:
  std::vector<Ipv4Address> known_drone_addresses_locked() const;

  mutable std::mutex mutex_;
  SweepList sweep_list_;
  std::vector<Cidr> learned_subnets_;
  std::vector<Cidr> live_networks_;
  std::vector<std::string> network_signature_;
  std::vector<KnownRoute> known_routes_;
  std::uint64_t routes_generation_ = 0;
  std::optional<MonotonicTime> last_gateway_search_;
  std::map<std::string, SeenDrone> seen_drones_;
  bool sweep_running_ = false;
  bool gateway_search_running_ = false;
};

// The process-wide memory, created empty on first use.
DiscoveryMemory& discovery_memory();

}  // namespace vuvi
