#pragma once
// What a drone's `/ifconfig` listing tells about its addresses.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vuvi/cidr.hpp"
#include "vuvi/discovered_drone.hpp"

namespace vuvi {

struct IfconfigListing {
  std::map<std::string, std::string> interface_of;  // IPv4 address text -> interface name
  std::vector<Cidr> networks;                        // in the order first met, no repeats
};

// Reads ifconfig-style text: interface header lines ("wlan0: flags=..."),
// then indented "inet ADDRESS ... netmask MASK" lines, the mask dotted or
// hexadecimal ("0xffffff00"). Lines of "lo" are ignored.
IfconfigListing read_ifconfig(std::string_view text);

// wl* is Wi-Fi; en*, eth* and usb* are cable; anything else is unknown.
Medium classify_interface(std::string_view name);

}  // namespace vuvi
