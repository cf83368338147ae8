#pragma once
// A drone as discovery reports it, with the routes it was reached on.
#include <cstdint>
#include <string>
#include <vector>

#include "vuvi/json_text.hpp"

namespace vuvi {

enum class Medium : std::uint8_t { ethernet = 0, wifi = 1, public_ = 2, unknown = 3 };

std::string_view medium_text(Medium medium);

struct DroneRoute {
  std::string address;  // host without scheme or port
  std::uint64_t latency_ms = 0;
  bool reachable = false;
  std::string iface;  // the drone's interface owning `address`, or empty
  Medium medium = Medium::unknown;

  bool operator==(const DroneRoute&) const = default;
};

struct DiscoveredDrone {
  std::string hkey;
  std::vector<DroneRoute> routes;  // fastest first
  bool online = false;
  std::uint64_t last_seen_s = 0;

  bool operator==(const DiscoveredDrone&) const = default;
};

// Members in the order the interface expects.
Json to_json(const DroneRoute& route);
Json to_json(const DiscoveredDrone& drone);

}  // namespace vuvi
