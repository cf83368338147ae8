#pragma once
// Turning what an operator typed into the host of a drone.
#include <string>
#include <string_view>

#include "net/drone_address.hpp"

namespace vuvi {

// The drone host named by `typed`: an IP address in canonical form (IPv6
// without brackets), or a lower-case host name without trailing dots. Any
// port, path, query or fragment is ignored. An IPv4 address counts only as
// four decimal numbers: "10.0.0.010", "0x7f.1" or "2130706433" name no
// address. Throws vuvi::Error with the text the operator sees when the input
// names no usable host.
DroneAddress checked_drone_host(std::string_view typed);

}  // namespace vuvi
