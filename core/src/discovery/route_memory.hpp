#pragma once
// The route memory: every private address at which a drone answered, kept in
// the discovery memory and copied to "discovery-routes.json" so that drones on
// networks beyond the computer's own are found again after a restart.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/discovered_drone.hpp"
#include "discovery/discovery_memory.hpp"
#include "net/cidr.hpp"
#include "vuvi/route_memory.hpp"

namespace vuvi {

inline constexpr std::string_view kRoutesFileName = "discovery-routes.json";

// A route last seen this long ago or longer (30 days) is forgotten.
inline constexpr std::uint64_t kRouteMaxAgeS = 2'591'999;
// A route seen again after a longer gap is saved with its new time; more
// frequent sightings only refresh the memory.
inline constexpr std::uint64_t kRouteRefreshS = 299;

// Seconds since 1970-01-01 00:00 UTC by the system clock, 0 before that.
std::uint64_t unix_now_s();

// The routes-file location, process-wide. Without one nothing is ever saved.
// Passing nothing forgets the location.
void set_routes_file(std::optional<std::filesystem::path> path);
std::optional<std::filesystem::path> routes_file();
// The data directory joined with "discovery-routes.json"; nothing when the
// data directory cannot be resolved.
std::optional<std::filesystem::path> default_routes_file();

// Reads the file at the location (a missing, unreadable or damaged file is an
// empty list), drops routes past the age limit and makes the rest the known
// routes. `now_s` is the clock in seconds since 1970.
void load_routes();
void load_routes(std::uint64_t now_s);

// Records every reachable private or shared-address-space route of `drones`
// under the first of `learned` containing it (else its /24) and saves the
// known routes when they changed.
void remember_routes(const std::vector<DiscoveredDrone>& drones, const std::vector<Cidr>& learned);
void remember_routes(const std::vector<DiscoveredDrone>& drones, const std::vector<Cidr>& learned,
                     std::uint64_t now_s);

// The file content. Decoding is strict: any member order and unknown members
// are fine, but a missing, repeated or wrongly typed member or trailing text
// makes the whole text unusable (nothing).
std::optional<std::vector<KnownRoute>> decode_routes_file(std::string_view text);
std::string encode_routes_file(const std::vector<KnownRoute>& routes);

}  // namespace vuvi
