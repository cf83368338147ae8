/*
 * Gives the URL of a drone's service with an empty path, or nothing when the address fails the
 * address test.
 */
#include "vuvi/drone_service_base.hpp"

#include "vuvi/drone_address.hpp"
#include "vuvi/drone_url.hpp"

namespace vuvi {

std::optional<std::string> drone_service_base(const std::string& address, std::uint16_t port) {
  if (!is_drone_address(address)) return std::nullopt;
  return drone_url(address, port, "");
}

}  // namespace vuvi
