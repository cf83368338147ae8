#include "net/drone_address.hpp"

#include "net/drone_url.hpp"
#include "vuvi/error.hpp"

namespace vuvi {

std::uint16_t DronePorts::of(DroneService service) const {
  switch (service) {
    case DroneService::agent: return agent;
    case DroneService::web: return web;
    case DroneService::module_state: return module_state;
  }
  return agent;
}

std::optional<DroneAddress> DroneAddress::parse(std::string_view text) {
  // Host names and IPv4 addresses never hold a colon; IPv6 addresses always do.
  // A name ending in a number is an IPv4 address written another way, which
  // the resolver reads as another host ("10.0.0.010" is 10.0.0.8).
  if (parse_ipv4_dotted_quad(text) || (is_valid_host_name(text) && !ends_in_a_number(text))) {
    return DroneAddress(std::string(text), false);
  }
  if (parse_ipv6(text)) return DroneAddress(std::string(text), true);
  return std::nullopt;
}

DroneAddress DroneAddress::require(std::string_view text) {
  auto address = parse(text);
  if (!address) throw Error(refusal_text(text));
  return std::move(*address);
}

std::string DroneAddress::refusal_text(std::string_view text) { return "not an address: " + std::string(text); }

DroneAddress DroneAddress::of_ipv4(Ipv4Address address) { return DroneAddress(serialize_ipv4(address), false); }

DroneAddress DroneAddress::on_ports(DronePorts ports) const {
  DroneAddress aimed = *this;
  aimed.ports_ = ports;
  return aimed;
}

std::vector<DroneAddress> drone_addresses(const std::vector<std::string>& texts) {
  std::vector<DroneAddress> addresses;
  for (const std::string& text : texts) {
    if (auto address = DroneAddress::parse(text)) addresses.push_back(std::move(*address));
  }
  return addresses;
}

}  // namespace vuvi
