#pragma once
// Drone addresses, service ports and the URLs built from them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vuvi {

// Services on every drone.
inline constexpr std::uint16_t kAgentPort = 5050;
inline constexpr std::uint16_t kWebPort = 8080;
inline constexpr std::uint16_t kModuleStatePort = 8000;
// The only ports a module page may be opened on, in this order.
inline constexpr std::array<std::uint16_t, 5> kModulePorts = {5050, 8000, 8080, 8200, 8300};

// "http://{address}:{port}{path}", with an IPv6 address in square brackets.
// The address is used as given.
std::string drone_url(std::string_view address, std::uint16_t port, std::string_view path);

// The base URL of a drone service, without a trailing slash. Throws vuvi::Error
// with "port {} is not a module port" or "not an address: {}".
std::string module_base_url(std::string_view host, std::uint16_t port);

// Whether `host` is a valid DNS host name: 1 to 253 characters, labels of 1 to
// 63 ASCII letters, digits and hyphens, no label starting or ending with "-".
bool is_valid_host_name(std::string_view host);

}  // namespace vuvi
