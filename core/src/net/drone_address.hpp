#pragma once
// A drone address: the host of one of a drone's routes, checked once where a
// command receives it. Drone URLs are built from this type only, so text that
// would carry a port, path, query, fragment or user into a URL never gets
// that far.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/ip_address.hpp"

namespace vuvi {

// Services on every drone.
inline constexpr std::uint16_t kAgentPort = 5050;
inline constexpr std::uint16_t kWebPort = 8080;
inline constexpr std::uint16_t kModuleStatePort = 8000;

enum class DroneService : std::uint8_t { agent, web, module_state };

// Where a drone's services answer: always the fixed ports, except where a
// test aims an address at servers on loopback (DroneAddress::on_ports).
struct DronePorts {
  std::uint16_t agent = kAgentPort;
  std::uint16_t web = kWebPort;
  std::uint16_t module_state = kModuleStatePort;

  std::uint16_t of(DroneService service) const;
  bool operator==(const DronePorts&) const = default;
};

class DroneAddress {
 public:
  // A dotted IPv4 address ("10.0.0.7", no leading zeros), an IPv6 address
  // without brackets or zone, or a host name of letters, digits, "-" and "."
  // (1 to 253 characters, labels of 1 to 63, no "-" at either end of a label,
  // the last label not a number: "2130706433" and "0x7f.1" are refused).
  // The text is kept as given. Nothing for anything else.
  static std::optional<DroneAddress> parse(std::string_view text);

  // parse, or vuvi::Error with refusal_text(text).
  static DroneAddress require(std::string_view text);

  // "not an address: {}" with the text as given.
  static std::string refusal_text(std::string_view text);

  // An address the discovery found by number.
  static DroneAddress of_ipv4(Ipv4Address address);

  // The address as given, as a route names it.
  const std::string& text() const { return text_; }
  // Written in square brackets inside a URL.
  bool is_ipv6() const { return ipv6_; }
  const DronePorts& ports() const { return ports_; }

  // The same drone with its services on other ports. For tests, which reach
  // scripted drones on loopback this way; commands always use the fixed ports.
  DroneAddress on_ports(DronePorts ports) const;

  bool operator==(const DroneAddress&) const = default;

 private:
  DroneAddress(std::string text, bool ipv6) : text_(std::move(text)), ipv6_(ipv6) {}

  std::string text_;
  bool ipv6_ = false;
  DronePorts ports_;
};

// The texts that are addresses, in order, for commands that only observe: the
// rest name no host that could be asked and are left out.
std::vector<DroneAddress> drone_addresses(const std::vector<std::string>& texts);

}  // namespace vuvi
