/*
 * Reads a drone's device list, filters it and picks the one to offer by default.
 * fetch_install_devices hands the body to device_list_from_body, and default_device works on such
 * a list. An HttpError and an unusable body both end as an empty list, so callers cannot tell them
 * from a drone that lists no devices.
 */
#include "install/install_devices.hpp"

#include <algorithm>

#include "net/drone_url.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {

namespace {

constexpr std::size_t kShortestDevice = 17;  // "00:00:00:00:00:00"
constexpr std::string_view kPreferredDevicePrefix = "00:00:00:00:00:00";

}  // namespace

std::vector<std::string> device_list_from_body(std::string_view body) {
  Json json;
  try {
    json = parse_strict_json(body);
  } catch (const std::exception&) {
    return {};
  }
  if (!json.is_array()) return {};
  std::vector<std::string> devices;
  for (const Json& entry : json) {
    // One entry that is not a string discards the whole list, with the devices already collected;
    // a string that is too short drops only itself.
    if (!entry.is_string()) return {};
    std::string device = entry.get<std::string>();
    if (device.size() >= kShortestDevice) devices.push_back(std::move(device));
  }
  return devices;
}

std::optional<std::string> default_device(const std::vector<std::string>& devices) {
  // The search keeps the drone's order, so the earliest of several matching devices wins.
  auto preferred = std::find_if(devices.begin(), devices.end(),
                                [](const std::string& d) { return d.starts_with(kPreferredDevicePrefix); });
  if (preferred != devices.end()) return *preferred;
  if (!devices.empty()) return devices.front();
  return std::nullopt;
}

asio::awaitable<std::vector<std::string>> fetch_install_devices(DroneAddress drone) {
  try {
    HttpResponse answer =
        co_await HttpClient::shared().get(drone_url(drone, DroneService::agent, "/devices"), kDevicesLimit,
                                          kDevicesBodyLimit);
    co_return device_list_from_body(answer.body);
  } catch (const HttpError&) {
    // Only observing: no answer means no device to offer.
  }
  co_return std::vector<std::string>{};
}

}  // namespace vuvi
