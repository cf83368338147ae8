#pragma once
#include <map>
#include <string>

#include "discovery/discovered_drone.hpp"

namespace vuvi {

using DroneMap = std::map<std::string, DiscoveredDrone>;  // by identity key

// Adds `drone` to `drones`: a new key is inserted; a known one becomes online
// if either is, keeps the smaller last_seen_s, takes the new drone's route for
// each address (appending new addresses) and re-sorts its routes by latency,
// keeping the order of equal latencies.
void merge_drone(DroneMap& drones, const DiscoveredDrone& drone);

// Sorts routes by latency, fastest first, keeping the order of equal ones.
void sort_routes(std::vector<DroneRoute>& routes);

}  // namespace vuvi
