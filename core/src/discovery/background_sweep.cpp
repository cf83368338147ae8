/*
 * Picks a batch of addresses beyond the scanned networks and probes it in a task that outlives the
 * call. start_background_sweep filters the offered networks, spreads their hosts into one list and
 * asks the memory for the sweep slot; the memory runs take_from_sweep_list under its lock to cut
 * the batch. Findings go back into the memory, where they supply networks and known addresses for
 * later batches.
 */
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

// Gives the sweep slot back however the sweep ends.
struct SweepSlotRelease {
  ~SweepSlotRelease() { discovery_memory().end_sweep(); }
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
  // Hosts {a1, a2, a3} and {b1} give a1, b1, a2, a3, so a large network cannot push a small one
  // past the limit. A round that adds nothing means every network is used up.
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

std::vector<Ipv4Address> take_from_sweep_list(SweepList& sweep, const std::vector<Ipv4Address>& known_first,
                                              const std::vector<Cidr>& scan, std::vector<Ipv4Address> new_sweep_list) {
  if (new_sweep_list.empty()) return {};
  // Contents and order both count: the same networks offered in another order give a different
  // list and restart the cursor.
  if (new_sweep_list != sweep.addresses) {
    sweep.addresses = std::move(new_sweep_list);
    sweep.cursor = 0;
  }

  std::vector<Ipv4Address> batch;
  std::unordered_set<Ipv4Address> in_batch;
  auto add = [&](Ipv4Address a) {
    if (batch.size() < kSweepBatch && !inside_any(scan, a) && in_batch.insert(a).second) batch.push_back(a);
  };
  for (Ipv4Address a : known_first) add(a);

  const auto& list = sweep.addresses;
  // With 28 known addresses, a list of 300 and the cursor at 250, room is 100: entries 250 to 299
  // and 0 to 49 are visited and the cursor moves to 50. Capping `take` at the list size keeps a
  // short list from being walked twice in one batch.
  std::size_t room = kSweepBatch - batch.size();
  std::size_t take = std::min(room, list.size());
  for (std::size_t i = 0; i < take; ++i) {
    Ipv4Address a = list[(sweep.cursor + i) % list.size()];
    if (in_batch.insert(a).second) batch.push_back(a);  // repeats still use up room
  }
  sweep.cursor = (sweep.cursor + take) % list.size();
  return batch;
}

void merge_sweep_results(const SweepResult& result) {
  remember_routes(result.drones, result.learned);
  DiscoveryMemory& memory = discovery_memory();
  memory.learn_subnets(result.learned);
  // All drones of a sweep share one time, taken at the merge and not when each answered.
  memory.record_sightings(result.drones, std::chrono::steady_clock::now());
}

void start_background_sweep(const std::vector<Cidr>& scan, const std::vector<Cidr>& call_learned) {
  DiscoveryMemory& memory = discovery_memory();
  RememberedNetworks remembered = memory.remembered_networks();
  std::vector<Cidr> routed;
  for (const Cidr& destination : routing_table_destinations()) {
    if (is_sweepable_network(destination)) routed.push_back(destination);
  }
  auto networks = sweep_networks(
      scan, {call_learned, remembered.learned, routed, remembered.live, remembered.of_known_routes});
  auto sweep_list = interleave_hosts(networks);

  // The callback runs under the memory's lock, so it must not call the memory itself. It moves
  // `sweep_list` out and is therefore good for a single run.
  std::optional<SweepBatch> batch =
      memory.start_sweep([&](SweepList& sweep, const std::vector<Ipv4Address>& known) {
        return take_from_sweep_list(sweep, known, scan, std::move(sweep_list));
      });
  if (!batch) return;
  SweepScope scope{networks, {}, std::move(batch->known_drone_addresses)};

  spawn_task(
      [](std::vector<Ipv4Address> batch, SweepScope scope) -> asio::awaitable<void> {
        // Declared first, so it is destroyed last: the slot is freed after the results are merged,
        // and also when the sweep throws.
        SweepSlotRelease release;
        SweepResult result = co_await sweep_addresses(batch, kBackgroundSweepConcurrency, std::move(scope));
        merge_sweep_results(result);
      }(std::move(batch->addresses), std::move(scope)),
      [](std::exception_ptr) {
        // A failed sweep has already given its slot back; the next call sweeps again.
      });
}

}  // namespace vuvi
