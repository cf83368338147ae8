#pragma once
// A drone address as the operation and install commands accept it.
#include <string>
#include <string_view>

namespace vuvi {

// Whether `address` is a dotted IPv4 address, an IPv6 address or a valid host
// name: anything else could carry a port, path or query into the drone URL.
bool is_drone_address(std::string_view address);

// Throws vuvi::Error "not an address: {}" unless is_drone_address.
void require_drone_address(const std::string& address);

}  // namespace vuvi
