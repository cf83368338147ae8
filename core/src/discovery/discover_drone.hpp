#pragma once
// `discover_drone`: identify the drone behind one typed address.
#include <asio/awaitable.hpp>
#include <string>

#include "discovery/discovered_drone.hpp"

namespace vuvi {

inline constexpr std::chrono::milliseconds kIdentityLimit{10000};

// Checks the typed text, asks the agent for its key (two attempts) and
// answers a drone with that one route. Throws vuvi::Error with the text the
// operator sees.
asio::awaitable<DiscoveredDrone> discover_drone(std::string typed_address);

}  // namespace vuvi
