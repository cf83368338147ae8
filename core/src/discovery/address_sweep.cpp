/*
 * Runs two waves of requests over one scanning client. The first connects to each address and asks
 * for an identity key, with the gate bounding how many probes are active; the hits are then
 * grouped by key into drones. The second wave starts only once those routes are sorted, because it
 * reads each drone's interface listing over its fastest route. The listings name the routes'
 * interfaces and yield further networks for the caller to remember.
 */
#include "discovery/address_sweep.hpp"

#include <algorithm>
#include <asio/this_coro.hpp>
#include <map>

#include "discovery/identity_probe.hpp"
#include "discovery/ifconfig_listing.hpp"
#include "discovery/merge_drone.hpp"
#include "net/drone_url.hpp"
#include "net/tcp_connect.hpp"
#include "runtime/task_group.hpp"

namespace vuvi {

namespace {
constexpr HttpClient::Limit kIfconfigLimit{3000};

void append_new(std::vector<Cidr>& into, const std::vector<Cidr>& networks) {
  for (const Cidr& network : networks) {
    if (std::find(into.begin(), into.end(), network) == into.end()) into.push_back(network);
  }
}
}  // namespace

asio::awaitable<std::optional<ProbeHit>> probe_address(Ipv4Address address, Gate& gate, HttpClient& client,
                                                        ProbeLimit limit) {
  // Held until the coroutine returns, so the gate counts the key request as well as the connect.
  // The wait here comes before the connect and does not enter the latency.
  Gate::Pass pass = co_await gate.enter();
  // An address marked `full` connects with the default limit, yet still reports its answer below
  // when it belongs to a network.
  ConnectOutcome connect = limit.network && !limit.full ? co_await tcp_connect_within(address, kAgentPort, *limit.network)
                                                        : co_await tcp_connect_within(address, kAgentPort);
  if (connect.result != ConnectResult::connected) co_return std::nullopt;
  // At once, so the network's silent addresses stop waiting the full limit.
  // A lost SYN is the allowance's business, so the round trip is what counts.
  if (limit.network) limit.network->answered(connect.round_trip);

  DroneAddress drone = DroneAddress::of_ipv4(address);
  auto key = co_await fetch_identity_key(client, drone_url(drone, DroneService::agent, "/hkey"), std::nullopt);
  if (!key) co_return std::nullopt;
  DroneRoute route;
  route.address = drone.text();
  route.latency_ms = static_cast<std::uint64_t>(connect.elapsed.count());
  route.reachable = true;
  // A non-LAN address is settled as public here. A LAN address stays unknown until apply_ifconfig
  // can classify its interface.
  route.medium = is_lan_address(address) ? Medium::unknown : Medium::public_;
  co_return ProbeHit{std::move(*key), std::move(route)};
}

std::vector<Cidr> apply_ifconfig(std::string_view listing_text, DiscoveredDrone& drone) {
  IfconfigListing listing = read_ifconfig(listing_text);
  if (listing.interface_of.empty()) return {};
  for (DroneRoute& route : drone.routes) {
    // Matched by exact address text. A route the listing does not name keeps its empty interface
    // and the medium from the probe.
    auto named = listing.interface_of.find(route.address);
    if (named == listing.interface_of.end()) continue;
    route.iface = named->second;
    if (route.medium != Medium::public_) route.medium = classify_interface(named->second);
  }
  return listing.networks;
}

asio::awaitable<SweepResult> sweep_addresses(const std::vector<Ipv4Address>& addresses, std::size_t concurrency,
                                             SweepScope scope) {
  auto executor = co_await asio::this_coro::executor;
  std::unique_ptr<HttpClient> client = HttpClient::make_scanning();
  Gate gate(executor, concurrency);
  SweepLimits limits(executor, std::move(scope));

  // Every probe at once; the gate keeps `concurrency` of them running.
  std::vector<std::optional<ProbeHit>> hits(addresses.size());
  TaskGroup probes(executor);
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    // Everything arrives as a parameter, which the coroutine frame keeps; a capture would dangle,
    // as the lambda object is gone after this statement. The slot references require that `hits`
    // is not resized before wait() returns.
    probes.spawn([](std::optional<ProbeHit>& slot, Ipv4Address address, Gate& gate, HttpClient& client,
                    ProbeLimit limit) -> asio::awaitable<void> {
      slot = co_await probe_address(address, gate, client, limit);
    }(hits[i], addresses[i], gate, *client, limits.of(addresses[i])));
  }
  co_await probes.wait();

  // Group by key, routes in the order the results were taken, then fastest first.
  std::map<std::string, DiscoveredDrone> grouped;
  for (auto& hit : hits) {
    if (!hit) continue;
    DiscoveredDrone& drone = grouped[hit->hkey];
    drone.hkey = hit->hkey;
    drone.routes.push_back(std::move(hit->route));
  }
  for (auto& [key, drone] : grouped) {
    sort_routes(drone.routes);
    drone.online = true;
    drone.last_seen_s = 0;
  }

  // Each drone's interface listing, read on its fastest route; all at once.
  std::vector<DiscoveredDrone*> drones;
  // Pointers to map values stay valid while the map is left alone. Index i ties drones[i] to
  // listings[i] from here on.
  for (auto& [key, drone] : grouped) drones.push_back(&drone);
  std::vector<std::optional<std::string>> listings(drones.size());
  TaskGroup reads(executor);
  // front() needs at least one route, which holds because a group is only created together with a
  // hit's route.
  for (std::size_t i = 0; i < drones.size(); ++i) {
    // The routes are the dotted addresses probed above.
    auto fastest = DroneAddress::parse(drones[i]->routes.front().address);
    if (!fastest) continue;
    std::string url = drone_url(*fastest, DroneService::agent, "/ifconfig");
    reads.spawn([](std::optional<std::string>& slot, std::string url, HttpClient& client) -> asio::awaitable<void> {
      try {
        slot = co_await client.get_text(url, kIfconfigLimit, kIfconfigBodyLimit);
      } catch (const HttpError&) {
        // No listing: the routes keep what the probes found.
      }
    }(listings[i], std::move(url), *client));
  }
  co_await reads.wait();

  SweepResult result;
  for (std::size_t i = 0; i < drones.size(); ++i) {
    // Must run before the move below, since it writes the interface names into the drone being
    // handed over.
    if (listings[i]) append_new(result.learned, apply_ifconfig(*listings[i], *drones[i]));
    result.drones.push_back(std::move(*drones[i]));
  }
  co_return result;
}

}  // namespace vuvi
