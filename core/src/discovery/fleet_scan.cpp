/*
 * Answers one list_drones call: works out which networks to scan, sweeps them while the caller
 * waits, and merges the hits with drones seen recently in the background. Only then are the
 * background sweep and the gateway search started, so drones they find appear in later answers.
 * The subnets reported are the listed networks followed by what the memory adds.
 */
#include "discovery/fleet_scan.hpp"

#include <algorithm>
#include <unordered_set>

#include "discovery/background_sweep.hpp"
#include "discovery/gateway_search.hpp"
#include "discovery/route_memory.hpp"

namespace vuvi {

namespace {
constexpr std::uint8_t kSmallestOwnPrefix = 21;
constexpr std::uint8_t kLargestOwnPrefix = 31;
constexpr std::size_t kScanConcurrency = 256;

// What the memory adds to `subnets`: learned, then live, then remembered networks.
std::vector<Cidr> remembered_networks() {
  RememberedNetworks remembered = discovery_memory().remembered_networks();
  std::vector<Cidr> networks;
  for (const auto* list : {&remembered.learned, &remembered.live, &remembered.of_known_routes}) {
    for (const Cidr& n : *list) add_unless_present(networks, n);
  }
  return networks;
}
}  // namespace

ScanNetworks scan_networks(const std::vector<InterfaceAddress>& own, const std::vector<Cidr>& extra) {
  std::vector<Cidr> own_networks;
  for (const InterfaceAddress& a : own) {
    // Skips loopback and any prefix outside 21 to 31. A /21 spans 2048 addresses, while a /20
    // would double that for an interface nobody asked to scan.
    if ((a.address >> 24) == 127 || a.prefix < kSmallestOwnPrefix || a.prefix > kLargestOwnPrefix) continue;
    add_unless_present(own_networks, Cidr{a.address, a.prefix}.masked());
  }
  ScanNetworks networks{own_networks, own_networks};
  for (const Cidr& e : extra) {
    add_unless_present(networks.listed, e);
    add_unless_present(networks.scan, e.masked());
  }
  return networks;
}

std::vector<Ipv4Address> scan_addresses(const std::vector<Cidr>& scan) {
  std::vector<Ipv4Address> addresses;
  std::unordered_set<Ipv4Address> taken;
  for (const Cidr& network : scan) {
    for (Ipv4Address host : subnet_hosts(network)) {
      // Overlapping networks, such as a typed /25 inside an own /24, share hosts; each is probed
      // once, at its first place.
      if (taken.insert(host).second) addresses.push_back(host);
    }
  }
  return addresses;
}

void add_recently_seen(DroneMap& drones, const std::map<std::string, SeenDrone>& seen, MonotonicTime now) {
  for (const auto& [key, entry] : seen) {
    auto age = now - entry.seen_at;
    if (age > kRecentlySeen) continue;  // exactly 45.000 s still counts
    DiscoveredDrone copy = entry.drone;
    copy.online = true;
    // Whole seconds, rounded down: an age of 12.7 s is reported as 12.
    copy.last_seen_s = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(age).count());
    merge_drone(drones, copy);
  }
}

asio::awaitable<Json> list_drones(const std::vector<std::string>& extra_cidrs) {
  std::vector<Cidr> extra;
  for (const std::string& text : extra_cidrs) {
    // Skipping a malformed entry lets the rest of the scan go ahead.
    if (auto network = parse_extra_cidr(text)) extra.push_back(*network);  // malformed: skipped silently
  }
  ScanNetworks networks = scan_networks(interface_addresses(), extra);

  // Each scanned network earns its own connect limit; the extra networks the
  // operator typed and the drones already known keep the full one.
  SweepScope scope{networks.scan, {}, discovery_memory().known_drone_addresses()};
  for (const Cidr& e : extra) scope.full_limit_networks.push_back(e.masked());
  SweepResult scan = co_await sweep_addresses(scan_addresses(networks.scan), kScanConcurrency, std::move(scope));
  remember_routes(scan.drones, scan.learned);

  DroneMap answer;
  // Fresh hits go in first, then the recent sightings are merged into them; a drone found by both
  // appears once.
  for (const DiscoveredDrone& drone : scan.drones) merge_drone(answer, drone);
  add_recently_seen(answer, discovery_memory().seen_drones(), std::chrono::steady_clock::now());

  start_background_sweep(networks.scan, scan.learned);
  start_gateway_search_if_due(networks.scan);

  // An explicit array, so a scan without drones answers [] and not null.
  Json drones = Json::array();
  for (const auto& [key, drone] : answer) drones.push_back(to_json(drone));  // map order is byte order of keys

  std::vector<std::string> subnet_texts;
  for (const Cidr& n : networks.listed) subnet_texts.push_back(n.text());
  for (const Cidr& n : remembered_networks()) {
    std::string text = n.text();
    // Compared as text, the form the caller sees, so no subnet string from the memory repeats one
    // already listed.
    if (std::find(subnet_texts.begin(), subnet_texts.end(), text) == subnet_texts.end()) subnet_texts.push_back(text);
  }

  Json result = Json::object();
  result["subnets"] = subnet_texts;
  result["drones"] = std::move(drones);
  co_return result;
}

}  // namespace vuvi
