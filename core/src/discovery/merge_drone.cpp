/*
 * Folds repeated sightings of a drone into one map entry per identity key, combining its status
 * and its routes.
 */
#include "discovery/merge_drone.hpp"

#include <algorithm>

namespace vuvi {

void sort_routes(std::vector<DroneRoute>& routes) {
  std::stable_sort(routes.begin(), routes.end(),
                   [](const DroneRoute& a, const DroneRoute& b) { return a.latency_ms < b.latency_ms; });
}

void merge_drone(DroneMap& drones, const DiscoveredDrone& drone) {
  auto [it, inserted] = drones.emplace(drone.hkey, drone);
  // A first sighting is stored as it came; its routes are sorted only once another sighting is
  // merged in.
  if (inserted) return;
  DiscoveredDrone& known = it->second;
  known.online = known.online || drone.online;
  known.last_seen_s = std::min(known.last_seen_s, drone.last_seen_s);
  for (const DroneRoute& route : drone.routes) {
    // The incoming route wins even when slower: 4 ms known and 9 ms new leaves 9 ms.
    auto same = std::find_if(known.routes.begin(), known.routes.end(),
                             [&](const DroneRoute& r) { return r.address == route.address; });
    if (same != known.routes.end()) {
      *same = route;
    } else {
      known.routes.push_back(route);
    }
  }
  sort_routes(known.routes);
}

}  // namespace vuvi
