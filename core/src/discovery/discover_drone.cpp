/*
 * Asks one typed host for its identity key and wraps the reply as an online drone with a single
 * route. A missing key becomes an Error, not an empty drone.
 */
#include "discovery/discover_drone.hpp"

#include "discovery/address_check.hpp"
#include "discovery/identity_probe.hpp"
#include "net/drone_url.hpp"
#include "net/http_client.hpp"
#include "vuvi/error.hpp"

namespace vuvi {

asio::awaitable<DiscoveredDrone> discover_drone(std::string typed_address) {
  DroneAddress agent = checked_drone_host(typed_address);
  // Refers into `agent`, which lives in the coroutine frame and so outlasts the co_await below.
  const std::string& host = agent.text();
  std::string url = module_base_url(agent, kAgentPort) + "/hkey";

  auto started = std::chrono::steady_clock::now();
  auto key = co_await fetch_identity_key(HttpClient::shared(), url, kIdentityLimit);
  if (!key) throw Error("no drone answered at " + host + ":" + std::to_string(kAgentPort));
  // Includes a failed first attempt and the pause: what the operator waited.
  auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

  DiscoveredDrone drone;
  drone.hkey = std::move(*key);
  drone.online = true;
  drone.last_seen_s = 0;
  // No interface listing is read here, so the interface name stays empty.
  drone.routes.push_back(DroneRoute{host, static_cast<std::uint64_t>(latency.count()), true, "", Medium::public_});
  co_return drone;
}

}  // namespace vuvi
