#pragma once
// The devices a drone can install a build against, as its agent lists them.
#include <asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/drone_address.hpp"
#include "net/http_client.hpp"

namespace vuvi {

inline constexpr HttpClient::Limit kDevicesLimit{15000};
// Hardware addresses of 17 characters: room for several hundred of them.
inline constexpr std::size_t kDevicesBodyLimit = 16 * 1024;

// A `/devices` body: a JSON array of strings, kept in the drone's order
// without the entries of 16 bytes or fewer (no hardware address fits there).
// Any other body gives an empty list.
std::vector<std::string> device_list_from_body(std::string_view body);

// The device beginning with "00:00:00:00:00:00" if there is one, else the
// first; nothing for an empty list.
std::optional<std::string> default_device(const std::vector<std::string>& devices);

// Reads `/devices`; a drone that does not answer offers none.
asio::awaitable<std::vector<std::string>> fetch_install_devices(DroneAddress drone);

}  // namespace vuvi
