#include "discovery/route_memory.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <system_error>
#include <unordered_set>

#include "vuvi/data_dir.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {

namespace {

struct RoutesLocation {
  // Held from taking the path until a save's rename has finished, so two
  // saves never write the same temporary file at once.
  std::mutex mutex;
  std::optional<std::filesystem::path> path;
  // The newest copy written to `path`; an older copy that lost the race to
  // the lock is not written over it.
  std::uint64_t saved_generation = 0;
};

RoutesLocation& routes_location() {
  // Leaked on purpose, like the discovery memory: background sweeps may still
  // save during exit.
  static RoutesLocation* location = new RoutesLocation();
  return *location;
}

bool past_age_limit(const KnownRoute& route, std::uint64_t now_s) {
  return route.last_seen < now_s && now_s - route.last_seen > kRouteMaxAgeS;
}

// Drops routes past the age limit, keeping the order of the rest; true when
// any was dropped.
bool drop_old_routes(std::vector<KnownRoute>& routes, std::uint64_t now_s) {
  return std::erase_if(routes, [now_s](const KnownRoute& route) { return past_age_limit(route, now_s); }) > 0;
}

std::optional<std::uint64_t> read_unsigned(const Json& value, std::uint64_t max) {
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number <= max) return number;
    return std::nullopt;
  }
  // Only "-0" reads as a signed integer that is not negative.
  if (value.is_number_integer() && value.get<std::int64_t>() == 0) return 0;
  return std::nullopt;
}

std::optional<Ipv4Address> read_address(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return parse_ipv4_dotted_quad(value.get_ref<const std::string&>());
}

std::optional<Cidr> read_cidr(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto base = value.find("base");
  const auto prefix = value.find("prefix");
  if (base == value.end() || prefix == value.end()) return std::nullopt;
  auto address = read_address(*base);
  auto length = read_unsigned(*prefix, std::numeric_limits<std::uint8_t>::max());
  if (!address || !length) return std::nullopt;
  return Cidr{*address, static_cast<std::uint8_t>(*length)};
}

std::optional<KnownRoute> read_known_route(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto address = value.find("address");
  const auto subnet = value.find("subnet");
  const auto hkey = value.find("hkey");
  const auto last_seen = value.find("last_seen");
  if (address == value.end() || subnet == value.end() || hkey == value.end() || last_seen == value.end()) {
    return std::nullopt;
  }
  auto ip = read_address(*address);
  auto network = read_cidr(*subnet);
  auto seen = read_unsigned(*last_seen, std::numeric_limits<std::uint64_t>::max());
  if (!ip || !network || !hkey->is_string() || !seen) return std::nullopt;
  return KnownRoute{*ip, *network, hkey->get<std::string>(), *seen};
}

Json to_file_json(const Cidr& cidr) {
  Json json = Json::object();
  json["base"] = serialize_ipv4(cidr.base);
  json["prefix"] = cidr.prefix;
  return json;
}

Json to_file_json(const KnownRoute& route) {
  Json json = Json::object();
  json["address"] = serialize_ipv4(route.address);
  json["subnet"] = to_file_json(route.subnet);
  json["hkey"] = route.hkey;
  json["last_seen"] = route.last_seen;
  return json;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Writes the temporary file beside `target` and renames it over `target`, so
// the target holds either its old or its new complete content.
bool replace_file(const std::filesystem::path& target, std::string_view content) {
  std::error_code ignored;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ignored);
  std::filesystem::path temporary = target;
  temporary.replace_extension("json.tmp");

  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // fsync before the rename: after a crash the target is never an empty file.
  bool ok = write_all(fd, content) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

void save_routes(const std::vector<KnownRoute>& routes, std::uint64_t generation) {
  RoutesLocation& location = routes_location();
  std::lock_guard lock(location.mutex);
  if (!location.path || generation <= location.saved_generation) return;
  // Failures are dropped: the memory keeps the routes and the next change
  // writes them again.
  if (replace_file(*location.path, encode_routes_file(routes))) location.saved_generation = generation;
}

}  // namespace

std::uint64_t unix_now_s() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

void set_routes_file(std::optional<std::filesystem::path> path) {
  RoutesLocation& location = routes_location();
  std::lock_guard lock(location.mutex);
  location.path = std::move(path);
  location.saved_generation = 0;
}

std::optional<std::filesystem::path> routes_file() {
  RoutesLocation& location = routes_location();
  std::lock_guard lock(location.mutex);
  return location.path;
}

std::optional<std::filesystem::path> default_routes_file() {
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / std::string(kRoutesFileName);
}

void open_default_route_memory() {
  auto path = default_routes_file();
  if (!path) return;
  set_routes_file(std::move(path));
  load_routes();
}

void load_routes() { load_routes(unix_now_s()); }

void load_routes(std::uint64_t now_s) {
  std::vector<KnownRoute> routes;
  if (auto path = routes_file()) {
    if (auto text = read_whole_file(*path)) {
      if (auto decoded = decode_routes_file(*text)) routes = std::move(*decoded);
    }
  }
  drop_old_routes(routes, now_s);
  discovery_memory().set_known_routes(std::move(routes));
}

void remember_routes(const std::vector<DiscoveredDrone>& drones, const std::vector<Cidr>& learned) {
  remember_routes(drones, learned, unix_now_s());
}

void remember_routes(const std::vector<DiscoveredDrone>& drones, const std::vector<Cidr>& learned,
                     std::uint64_t now_s) {
  auto change = discovery_memory().change_known_routes([&](std::vector<KnownRoute>& known) {
    bool changed = false;

    for (const DiscoveredDrone& drone : drones) {
      for (const DroneRoute& route : drone.routes) {
        auto address = parse_ipv4_dotted_quad(route.address);
        if (!address || !route.reachable) continue;
        if (!is_lan_address(*address) && !is_shared_address_space(*address)) continue;

        auto listed = std::find_if(learned.begin(), learned.end(),
                                   [&](const Cidr& network) { return network.contains(*address); });
        Cidr subnet = listed != learned.end() ? *listed : Cidr{*address & prefix_mask(24), 24};

        auto existing = std::find_if(known.begin(), known.end(),
                                     [&](const KnownRoute& entry) { return entry.address == *address; });
        if (existing == known.end()) {
          known.push_back({*address, subnet, drone.hkey, now_s});
          changed = true;
          continue;
        }
        bool stale = existing->last_seen < now_s && now_s - existing->last_seen > kRouteRefreshS;
        if (existing->hkey != drone.hkey || existing->subnet != subnet || stale) changed = true;
        // The address now belongs to this drone, whatever it was before.
        existing->hkey = drone.hkey;
        existing->subnet = subnet;
        existing->last_seen = now_s;
      }
    }
    if (drop_old_routes(known, now_s)) changed = true;
    return changed;
  });
  if (change) save_routes(change->routes, change->generation);
}

std::optional<std::vector<KnownRoute>> decode_routes_file(std::string_view text) {
  Json document;
  try {
    document = parse_strict_json(text);
  } catch (const std::exception&) {  // vuvi::Error and anything the reader throws
    return std::nullopt;
  }
  if (!document.is_object()) return std::nullopt;
  const auto routes = document.find("routes");
  if (routes == document.end() || !routes->is_array()) return std::nullopt;

  std::vector<KnownRoute> result;
  result.reserve(routes->size());
  std::unordered_set<Ipv4Address> addresses;
  for (const Json& element : *routes) {
    auto route = read_known_route(element);
    if (!route) return std::nullopt;
    // One entry per address; a damaged file repeating one keeps the first.
    if (addresses.insert(route->address).second) result.push_back(std::move(*route));
  }
  return result;
}

std::string encode_routes_file(const std::vector<KnownRoute>& routes) {
  Json document = Json::object();
  Json list = Json::array();
  for (const KnownRoute& route : routes) list.push_back(to_file_json(route));
  document["routes"] = std::move(list);
  // Two-space pretty form, no final line break, "routes": [] when empty.
  return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vuvi
