#pragma once
// What a drone's `/ifconfig` listing tells about its addresses.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/discovered_drone.hpp"
#include "net/cidr.hpp"

namespace vuvi {

// The most networks one listing teaches. A drone has a few interfaces; the
// networks learned are kept for the life of the process and swept, so a
// listing naming thousands must not add them all.
inline constexpr std::size_t kMaxLearnedNetworks = 64;
// The most of a listing the sweep reads: a few interfaces take a kilobyte or
// two; a longer listing is a body error and names nothing.
inline constexpr std::size_t kIfconfigBodyLimit = 64 * 1024;

struct IfconfigListing {
  std::map<std::string, std::string> interface_of;  // IPv4 address text -> interface name
  std::vector<Cidr> networks;  // in the order first met, no repeats, at most kMaxLearnedNetworks
};

// Reads ifconfig-style text: interface header lines ("wlan0: flags=..."),
// then indented "inet ADDRESS ... netmask MASK" lines, the mask dotted or
// hexadecimal ("0xffffff00"). Lines of "lo" are ignored. Networks after the
// first kMaxLearnedNetworks different ones are left out; their addresses are
// still named. Linear in the text.
IfconfigListing read_ifconfig(std::string_view text);

// wl* is Wi-Fi; en*, eth* and usb* are cable; anything else is unknown.
Medium classify_interface(std::string_view name);

}  // namespace vuvi
