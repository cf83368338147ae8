/*
 * Accepts text that parses as dotted-quad IPv4 or IPv6 or passes as a host name, and offers the
 * same test in a throwing form.
 */
#include "vuvi/drone_address.hpp"

#include "vuvi/drone_url.hpp"
#include "vuvi/error.hpp"
#include "vuvi/url.hpp"

namespace vuvi {

bool is_drone_address(std::string_view address) {
  return parse_ipv4_dotted_quad(address) || parse_ipv6(address) || is_valid_host_name(address);
}

void require_drone_address(const std::string& address) {
  if (!is_drone_address(address)) throw Error("not an address: " + address);
}

}  // namespace vuvi
