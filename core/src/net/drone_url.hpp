#pragma once
// The URLs of a drone's services, built from checked addresses only.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/drone_address.hpp"

namespace vuvi {

// The only ports a module page may be opened on, in this order.
inline constexpr std::array<std::uint16_t, 5> kModulePorts = {5050, 8000, 8080, 8200, 8300};

// "http://{address}:{port}{path}" on the port of `service`, an IPv6 address in
// square brackets. The address is written as given.
std::string drone_url(const DroneAddress& drone, DroneService service, std::string_view path);

// The base URL of a drone service on one of the module ports, without a
// trailing slash; an IPv6 address in its canonical form. Throws vuvi::Error
// "port {} is not a module port".
std::string module_base_url(const DroneAddress& drone, std::uint16_t port);

// The same from text: the port is checked first, then the host ("not an
// address: {}").
std::string module_base_url(std::string_view host, std::uint16_t port);

// Whether `host` is a valid DNS host name: 1 to 253 characters, labels of 1 to
// 63 ASCII letters, digits and hyphens, no label starting or ending with "-".
bool is_valid_host_name(std::string_view host);

}  // namespace vuvi
