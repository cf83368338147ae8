/*
 * Turns drones and their routes into JSON, with the drone's conversion calling the route's for
 * each entry.
 */
#include "discovery/discovered_drone.hpp"

namespace vuvi {

std::string_view medium_text(Medium medium) {
  switch (medium) {
    case Medium::ethernet: return "ethernet";
    case Medium::wifi: return "wifi";
    case Medium::public_: return "public";
    case Medium::unknown: return "unknown";
  }
  // Reached only by a value outside the enumerators, for example one cast from a number.
  return "unknown";
}

Json to_json(const DroneRoute& route) {
  Json json = Json::object();
  json["address"] = route.address;
  json["latency_ms"] = route.latency_ms;
  json["reachable"] = route.reachable;
  json["iface"] = route.iface;
  json["medium"] = medium_text(route.medium);
  return json;
}

Json to_json(const DiscoveredDrone& drone) {
  Json json = Json::object();
  json["hkey"] = drone.hkey;
  // Starting from an explicit array gives a drone without routes [] and not null.
  Json routes = Json::array();
  for (const auto& route : drone.routes) routes.push_back(to_json(route));
  json["routes"] = std::move(routes);
  json["online"] = drone.online;
  json["last_seen_s"] = drone.last_seen_s;
  return json;
}

}  // namespace vuvi
