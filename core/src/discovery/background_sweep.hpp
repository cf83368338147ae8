#pragma once
// The background sweep: each `list_drones` call sweeps up to 128 addresses of
// the networks beyond the own ones, continuing where the last call stopped.
#include <vector>

#include "discovery/address_sweep.hpp"
#include "discovery/discovery_memory.hpp"
#include "net/cidr.hpp"

namespace vuvi {

inline constexpr std::size_t kMaxSweepList = 8192;
inline constexpr std::size_t kSweepBatch = 128;
inline constexpr std::size_t kBackgroundSweepConcurrency = 64;

// The networks to sweep, in offer order: accepted when sweepable, outside
// every scan network, and new; stored with host bits cleared.
std::vector<Cidr> sweep_networks(const std::vector<Cidr>& scan, const std::vector<std::vector<Cidr>>& offers);

// The first host of every network, then the second of every network, and so
// on, stopping at `limit` addresses.
std::vector<Ipv4Address> interleave_hosts(const std::vector<Cidr>& networks, std::size_t limit = kMaxSweepList);

// The next batch of at most 128 addresses: `known_first` (drones known to live
// there), then the sweep list from its cursor, skipping addresses inside the
// scanned networks. A changed `new_sweep_list` replaces the list and restarts
// the cursor. Empty when the new list is empty, leaving the old one as it is.
std::vector<Ipv4Address> take_from_sweep_list(SweepList& sweep, const std::vector<Ipv4Address>& known_first,
                                              const std::vector<Cidr>& scan, std::vector<Ipv4Address> new_sweep_list);

// Starts the background sweep for one call (does nothing if one is running).
void start_background_sweep(const std::vector<Cidr>& scan, const std::vector<Cidr>& call_learned);

// Hands a sweep's findings to the route memory and the seen drones.
void merge_sweep_results(const SweepResult& result);

}  // namespace vuvi
