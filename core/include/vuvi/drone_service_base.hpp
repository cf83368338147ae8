#pragma once
// Where a drone's service is reached, from one of its route addresses.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vuvi {

// "http://{address}:{port}" (an IPv6 address in square brackets), without a
// trailing slash. Nothing when the address is neither an IP address nor a
// valid host name: such text could carry a user, path or query into the URL
// and send the request elsewhere.
std::optional<std::string> drone_service_base(const std::string& address, std::uint16_t port);

// The same question as a value, so tests can aim a command at a loopback server.
using ServiceBase = std::function<std::optional<std::string>(const std::string& address, std::uint16_t port)>;

}  // namespace vuvi
