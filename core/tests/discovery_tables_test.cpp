// Discovery's pure rules: identity keys, networks, interface listings, merging
// drones, the recently-seen window, sweep lists and batches, gateway
// candidates and the network signature. Nothing here touches a network.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <set>

#include "discovery/address_sweep.hpp"
#include "discovery/background_sweep.hpp"
#include "discovery/discovery_memory.hpp"
#include "discovery/discovery_trace.hpp"
#include "discovery/fleet_scan.hpp"
#include "discovery/gateway_search.hpp"
#include "discovery/host_networks.hpp"
#include "discovery/identity_key.hpp"
#include "discovery/ifconfig_listing.hpp"
#include "discovery/merge_drone.hpp"
#include "net/cidr.hpp"

namespace vuvi {
namespace {

using namespace std::chrono_literals;

// Both keys are in normal form, 32 lower-case hexadecimal digits. kKeyA sorts before kKeyB, which
// the sweep slot test relies on when it expects seen drones in key order.
const std::string kKeyA = "0123456789abcdef0123456789abcdef";
const std::string kKeyB = "fedcba9876543210fedcba9876543210";

// A malformed literal makes value() throw, so a slip in a table stops the test instead of yielding
// some other address.
Ipv4Address ip(std::string_view text) { return parse_ipv4_dotted_quad(text).value(); }

Cidr cidr(std::string_view base, std::uint8_t prefix) { return {ip(base), prefix}; }

// Networks are compared as text so that a failing expectation prints readable addresses. The order
// is kept, since most of the lists checked here are ordered.
std::vector<std::string> texts(const std::vector<Cidr>& networks) {
  std::vector<std::string> out;
  for (const Cidr& n : networks) out.push_back(n.text());
  return out;
}

std::vector<std::string> texts(const std::vector<Ipv4Address>& addresses) {
  std::vector<std::string> out;
  for (Ipv4Address a : addresses) out.push_back(serialize_ipv4(a));
  return out;
}

// The third field is fixed at true, so no table varies it. Latency matters to the tests of
// merging, where it is the sort key for a drone's routes.
DroneRoute route(std::string address, std::uint64_t latency, std::string iface = "", Medium medium = Medium::unknown) {
  return {std::move(address), latency, true, std::move(iface), medium};
}

// The last two parameters are in the opposite order to the fields they fill: last_seen_s comes
// before online here, but online comes first in the initialiser. Both are integral types that
// convert into each other, so keep the order in mind when adding a call.
DiscoveredDrone drone(const std::string& hkey, std::vector<DroneRoute> routes, std::uint64_t last_seen_s = 0,
                      bool online = true) {
  return {hkey, std::move(routes), online, last_seen_s};
}

// ---------------------------------------------------------------- identity key

TEST(DiscoveryIdentityKey, Table) {
  // The mixed-case digits are the input and the lower-case ones the expected key, so an accepted
  // body also proves that case is folded.
  const std::string hex32 = "0123456789abcdef0123456789ABCDEF";
  const std::string lower = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string name, body;
    std::optional<std::string> key;
  };
  // The key must be the whole body once white space, Unicode white space included, is trimmed from
  // both ends. Two cases show why one length check is not enough: 30 digits plus a two-byte letter
  // make 32 bytes but 31 characters, while 31 digits plus a full-width digit make 32 characters
  // but 34 bytes. Both are refused because each character has to be an ASCII hexadecimal digit. A
  // key embedded in a page is not searched for.
  const std::vector<Case> cases = {
      {"lower case", lower, lower},
      {"upper case with final line feed", hex32 + "\n", lower},
      {"white space both ends", " \t\r\n" + hex32 + "\r\n\n", lower},
      {"Unicode white space both ends", "\u00A0" + hex32 + "\u3000", lower},
      {"31 characters", hex32.substr(1), std::nullopt},
      {"33 characters", hex32 + "0", std::nullopt},
      {"a g among 32", "g" + hex32.substr(1), std::nullopt},
      {"space inside", hex32.substr(0, 16) + " " + hex32.substr(17), std::nullopt},
      {"0x prefix in 32", "0x" + hex32.substr(2), std::nullopt},
      {"empty", "", std::nullopt},
      {"only white space", " \n\t", std::nullopt},
      {"HTML page", "<html><body>" + hex32 + "</body></html>", std::nullopt},
      {"32 bytes, one of them not ASCII", hex32.substr(0, 30) + "\xC3\xA9", std::nullopt},
      {"full-width digit", hex32.substr(0, 31) + "\uFF10", std::nullopt},
      {"invalid UTF-8 byte", "\xFF" + hex32.substr(1), std::nullopt},
      {"NUL after the key", hex32 + std::string(1, '\0'), std::nullopt},
      {"JSON string", "\"" + hex32.substr(0, 30) + "\"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(identity_key_from_body(c.body), c.key) << c.name;
}

// ---------------------------------------------------------------- networks

TEST(DiscoverySubnetHosts, Table) {
  struct Case {
    Cidr network;
    std::size_t count;
    std::string first, last;
  };
  const std::vector<Case> cases = {
      {cidr("10.1.2.3", 32), 1, "10.1.2.3", "10.1.2.3"},  // the address itself, not masked
      {cidr("10.1.2.3", 31), 0, "", ""},
      {cidr("10.1.2.3", 30), 2, "10.1.2.1", "10.1.2.2"},
      {cidr("10.1.2.3", 29), 6, "10.1.2.1", "10.1.2.6"},
      {cidr("192.168.7.20", 24), 254, "192.168.7.1", "192.168.7.254"},
      {cidr("10.0.3.9", 21), 2046, "10.0.0.1", "10.0.7.254"},
      {cidr("10.0.0.0", 20), 0, "", ""},
      {cidr("10.0.0.0", 16), 0, "", ""},
      {cidr("0.0.0.0", 0), 0, "", ""},
      {cidr("255.255.255.252", 30), 2, "255.255.255.253", "255.255.255.254"},
      {cidr("255.255.248.0", 21), 2046, "255.255.248.1", "255.255.255.254"},
  };
  for (const auto& c : cases) {
    auto hosts = subnet_hosts(c.network);
    // Stops on a wrong count, since comparing the first and last address would say little after
    // that. Empty lists are skipped next because front() and back() need an element.
    ASSERT_EQ(hosts.size(), c.count) << c.network.text();
    if (hosts.empty()) continue;
    EXPECT_EQ(serialize_ipv4(hosts.front()), c.first) << c.network.text();
    EXPECT_EQ(serialize_ipv4(hosts.back()), c.last) << c.network.text();
    EXPECT_TRUE(std::is_sorted(hosts.begin(), hosts.end())) << c.network.text();
    // A set drops repeats, so equal sizes mean distinct addresses. Together with the sorted check
    // this makes the list strictly ascending.
    EXPECT_EQ(std::set<Ipv4Address>(hosts.begin(), hosts.end()).size(), hosts.size()) << c.network.text();
  }
}

TEST(DiscoveryExtraCidr, Table) {
  struct Case {
    std::string text;
    std::optional<std::string> network;  // text form
  };
  const std::vector<Case> cases = {
      {"10.1.2.3/24", "10.1.2.3/24"},  // base kept as written
      {"10.1.2.3", "10.1.2.3/32"},
      {" 10.1.2.3 /24", "10.1.2.3/24"},
      {"\u00A010.1.2.3\u3000/24", "10.1.2.3/24"},
      {"10.1.2.3/+24", "10.1.2.3/24"},
      {"10.1.2.3/024", "10.1.2.3/24"},
      {"10.1.2.3/0", "10.1.2.3/0"},
      {"10.1.2.3/32", "10.1.2.3/32"},
      {"10.1.2.3/33", std::nullopt},
      {"10.1.2.3/4294967320", std::nullopt},  // 2^32 + 24 must not wrap round to 24
      {"10.1.2.3/99999999999999999999999", std::nullopt},
      {"10.1.2.3/ 24", std::nullopt},
      {"10.1.2.3/24 ", std::nullopt},
      {"10.1.2.3/", std::nullopt},
      {"10.1.2.3/+", std::nullopt},
      {"10.1.2.3/++24", std::nullopt},
      {"10.1.2.3/-0", std::nullopt},
      {"10.1.2.3/0x18", std::nullopt},
      {"10.1.2.3/24/8", std::nullopt},
      {"10.1.2.3/\uFF12\uFF14", std::nullopt},
      {"/24", std::nullopt},
      {"", std::nullopt},
      {"not an address", std::nullopt},
      {"010.1.2.3/24", std::nullopt},
      {"10.1.2/24", std::nullopt},
      {"10.1.2.256", std::nullopt},
      {"drone.lan/24", std::nullopt},
      {"fe80::1/64", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_extra_cidr(c.text);
    // The brackets in the message make leading and trailing spaces of the failing text visible.
    EXPECT_EQ(parsed ? std::optional<std::string>(parsed->text()) : std::nullopt, c.network) << "[" << c.text << "]";
  }
}

std::vector<Cidr> extras(const std::vector<std::string>& texts) {
  std::vector<Cidr> out;
  for (const auto& t : texts) {
    if (auto n = parse_extra_cidr(t)) out.push_back(*n);
  }
  return out;
}

TEST(DiscoveryScanNetworks, OwnNetworksAreSmallNonLoopbackAndDistinct) {
  const std::vector<InterfaceAddress> own = {
      {ip("127.0.0.1"), 8},       {ip("127.0.0.1"), 24},     // loopback, whatever the mask
      {ip("192.168.7.20"), 24},   {ip("10.0.0.5"), 16},      // /16: too wide
      {ip("10.9.9.9"), 32},       {ip("172.16.3.4"), 21},    // /32: not scanned
      {ip("192.168.7.99"), 24},   {ip("10.0.5.3"), 31},      // same /24 again; /31 listed
      {ip("100.72.1.9"), 20},     {ip("172.17.0.1"), 16},
  };
  ScanNetworks networks = scan_networks(own, {});
  const std::vector<std::string> expected = {"192.168.7.0/24", "172.16.0.0/21", "10.0.5.2/31"};
  EXPECT_EQ(texts(networks.listed), expected);
  EXPECT_EQ(texts(networks.scan), expected);

  auto hosts = scan_addresses(networks.scan);
  ASSERT_EQ(hosts.size(), 254u + 2046u);  // the /31 probes nothing
  EXPECT_EQ(serialize_ipv4(hosts.front()), "192.168.7.1");
  // Index 253 is the last host of the /24 and index 254 the first of the /21: the scan walks one
  // network to its end before the next, unlike the sweep list, which interleaves them.
  EXPECT_EQ(serialize_ipv4(hosts[253]), "192.168.7.254");
  EXPECT_EQ(serialize_ipv4(hosts[254]), "172.16.0.1");
}

TEST(DiscoveryScanNetworks, ExtraNetworksListedAsWrittenScannedMasked) {
  ScanNetworks networks = scan_networks(
      {{ip("192.168.7.20"), 24}},
      extras({"10.1.2.3/24", "10.1.2.3", "10.0.0.0/16", "192.168.7.0/24", "192.168.7.5/24", "10.1.2.3/24",
              "10.1.2.3/33", "no address", "1.2.3.4/0"}));
  EXPECT_EQ(texts(networks.listed), (std::vector<std::string>{"192.168.7.0/24", "10.1.2.3/24", "10.1.2.3/32",
                                                              "10.0.0.0/16", "192.168.7.5/24", "1.2.3.4/0"}));
  EXPECT_EQ(texts(networks.scan), (std::vector<std::string>{"192.168.7.0/24", "10.1.2.0/24", "10.1.2.3/32",
                                                            "10.0.0.0/16", "0.0.0.0/0"}));
}

TEST(DiscoveryScanNetworks, WhatEachExtraNetworkProbes) {
  struct Case {
    std::string extra;
    std::size_t count;
    std::string first, last;
  };
  const std::vector<Case> cases = {
      {"10.1.2.3/24", 254, "10.1.2.1", "10.1.2.254"},
      {"10.1.2.3", 1, "10.1.2.3", "10.1.2.3"},
      {"10.0.0.0/16", 0, "", ""},
      {"10.1.2.3/0", 0, "", ""},
      {"10.1.2.3/33", 0, "", ""},
      {"nonsense", 0, "", ""},
  };
  for (const auto& c : cases) {
    // No own networks are passed, so the probed addresses come from the extra text alone. A text
    // that does not parse and a network too wide to scan both end in zero addresses.
    auto hosts = scan_addresses(scan_networks({}, extras({c.extra})).scan);
    ASSERT_EQ(hosts.size(), c.count) << c.extra;
    if (hosts.empty()) continue;
    EXPECT_EQ(serialize_ipv4(hosts.front()), c.first) << c.extra;
    EXPECT_EQ(serialize_ipv4(hosts.back()), c.last) << c.extra;
  }
}

TEST(DiscoveryScanNetworks, AddressesInFirstMetOrderWithoutRepeats) {
  // The /32 gives .3, the /30 adds .1 and .2, and the /29, which holds .1 to .6, adds only .4 to
  // .6. The result follows first appearance and is not sorted, so .3 stays in front.
  auto hosts = scan_addresses({cidr("10.1.2.3", 32), cidr("10.1.2.0", 30), cidr("10.1.2.0", 29), cidr("10.1.2.3", 32)});
  EXPECT_EQ(texts(hosts), (std::vector<std::string>{"10.1.2.3", "10.1.2.1", "10.1.2.2", "10.1.2.4", "10.1.2.5",
                                                    "10.1.2.6"}));
  EXPECT_TRUE(scan_addresses({}).empty());
}

// ---------------------------------------------------------------- interface listings

struct ListingCase {
  // What one listing text is expected to teach: which interface holds each address, and the
  // networks in the order met. The two are separate because an address still counts when its mask
  // cannot be read.
  std::string name, text;
  std::map<std::string, std::string> interface_of;
  std::vector<std::string> networks;
};

void check_listings(const std::vector<ListingCase>& cases) {
  for (const auto& c : cases) {
    IfconfigListing listing = read_ifconfig(c.text);
    EXPECT_EQ(listing.interface_of, c.interface_of) << c.name;
    EXPECT_EQ(texts(listing.networks), c.networks) << c.name;
  }
}

// A drone's listing as its agent serves it: wrapped in <pre>, CRLF line ends,
// dotted and hexadecimal masks, loopback, IPv6 and an overlay tunnel.
const std::string kDroneListing =
    "<pre>eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\r\n"
    "        inet 10.0.5.2  netmask 255.255.255.0  broadcast 10.0.5.255\r\n"
    "        inet6 fe80::dea6:32ff:fe01:2345  prefixlen 64  scopeid 0x20<link>\r\n"
    "        ether dc:a6:32:01:23:45  txqueuelen 1000  (Ethernet)\r\n"
    "        RX packets 120034  bytes 34567890 (32.9 MiB)\r\n"
    "\r\n"
    "lo: flags=73<UP,LOOPBACK,RUNNING>  mtu 65536\r\n"
    "        inet 127.0.0.1  netmask 255.0.0.0\r\n"
    "        inet6 ::1  prefixlen 128  scopeid 0x10<host>\r\n"
    "\r\n"
    "tailscale0: flags=4305<UP,POINTOPOINT,RUNNING,NOARP,MULTICAST>  mtu 1280\r\n"
    "        inet 100.72.1.9  netmask 255.255.255.255  destination 100.72.1.9\r\n"
    "\r\n"
    "usb0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\r\n"
    "        inet 192.168.42.1  netmask 0xffffff00  broadcast 192.168.42.255\r\n"
    "\r\n"
    "wlan0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\r\n"
    "        inet 192.168.7.30  netmask 0xFFFFF800  broadcast 192.168.7.255\r\n"
    "</pre>";

TEST(DiscoveryIfconfig, RealisticListing) {
  check_listings({{"drone listing",
                   kDroneListing,
                   {{"10.0.5.2", "eth0"}, {"100.72.1.9", "tailscale0"}, {"192.168.42.1", "usb0"},
                    {"192.168.7.30", "wlan0"}},
                   {"10.0.5.0/24", "100.72.1.9/32", "192.168.42.0/24", "192.168.0.0/21"}}});
}

TEST(DiscoveryIfconfig, Masks) {
  // Builds a listing with one interface and one address, so that the mask word is the only thing
  // that differs between most cases. A word follows the mask, which leaves the mask-at-the-end
  // situation to its own row.
  auto one = [](std::string mask) {
    return "wlan0: flags=4163<UP>  mtu 1500\n        inet 192.168.7.30  netmask " + mask + "  broadcast x\n";
  };
  const std::map<std::string, std::string> wlan = {{"192.168.7.30", "wlan0"}};
  const std::vector<std::string> slash24 = {"192.168.7.0/24"};
  check_listings({
      {"dotted", one("255.255.255.0"), wlan, slash24},
      {"hexadecimal", one("0xffffff00"), wlan, slash24},
      {"hexadecimal upper case", one("0xFFFFFF00"), wlan, slash24},
      {"repeated 0x", one("0x0x0xffffff00"), wlan, slash24},
      {"plus after 0x", one("0x+ffffff00"), wlan, slash24},
      {"hexadecimal without 0x", one("ffffff00"), wlan, slash24},
      {"plus without 0x", one("+ffffff00"), wlan, slash24},
      {"dotted /32", one("255.255.255.255"), wlan, {"192.168.7.30/32"}},
      {"hexadecimal /16", one("0xffff0000"), wlan, {"192.168.0.0/16"}},
      {"zero mask", one("0.0.0.0"), wlan, {"0.0.0.0/0"}},
      {"zero mask in hexadecimal", one("0x00000000"), wlan, {"0.0.0.0/0"}},
      // Unreadable or non-contiguous masks teach nothing; the address still counts.
      {"short hexadecimal is the low bits", one("0xff"), wlan, {}},
      {"nine hexadecimal digits", one("0x0ffffff00"), wlan, {}},
      {"only 0x", one("0x"), wlan, {}},
      {"only repeated 0x", one("0x0x"), wlan, {}},
      {"0x then plus only", one("0x+"), wlan, {}},
      {"capital 0X", one("0XFFFFFF00"), wlan, {}},
      {"non-contiguous dotted", one("255.0.255.0"), wlan, {}},
      {"non-contiguous hexadecimal", one("0xffff00ff"), wlan, {}},
      {"dotted with leading zero", one("255.255.255.000"), wlan, {}},
      {"CIDR-style word", one("/24"), wlan, {}},
      {"netmask as the last word", "wlan0: x\n  inet 192.168.7.30 netmask\n", wlan, {}},
      {"no netmask word", "wlan0: x\n  inet 192.168.7.30 prefixlen 24\n", wlan, {}},
      {"first netmask word counts", "wlan0: x\n  inet 192.168.7.30 netmask 255.255.0.0 netmask 255.255.255.0\n",
       wlan, {"192.168.0.0/16"}},
  });
}

// These cases fix how a line's beginning decides its role: an unindented line with a colon names
// the current interface, and an indented line starting with "inet " adds an address to it.
TEST(DiscoveryIfconfig, LineRules) {
  check_listings({
      {"lo ignored", "lo: flags=73<UP,LOOPBACK,RUNNING>\n        inet 127.0.0.1  netmask 255.0.0.0\n", {}, {}},
      {"inet lines before any header", "        inet 10.0.5.2  netmask 255.255.255.0\neth0: x\n", {}, {}},
      {"header without colon is ignored",
       "wlan0 flags=4163\n        inet 192.168.7.30  netmask 255.255.255.0\n", {}, {}},
      {"header without colon keeps the current name",
       "eth0: x\n  inet 10.0.5.2 netmask 255.255.255.0\nbogus line\n  inet 10.0.6.2 netmask 255.255.255.0\n",
       {{"10.0.5.2", "eth0"}, {"10.0.6.2", "eth0"}},
       {"10.0.5.0/24", "10.0.6.0/24"}},
      {"after lo the next header counts",
       "lo: x\n  inet 127.0.0.1 netmask 255.0.0.0\neth0: x\n  inet 10.0.5.2 netmask 255.255.255.0\n",
       {{"10.0.5.2", "eth0"}},
       {"10.0.5.0/24"}},
      {"repeated <pre> removed", "<pre><pre><pre>usb0: x\n  inet 192.168.42.1 netmask 255.255.255.0\n",
       {{"192.168.42.1", "usb0"}},
       {"192.168.42.0/24"}},
      {"<pre> alone names nothing", "<pre>: x\n  inet 192.168.42.1 netmask 255.255.255.0\n", {}, {}},
      {"name trimmed", "eth0 : x\n  inet 10.0.5.2\n", {{"10.0.5.2", "eth0"}}, {}},
      {"CRLF line ends", "eth0: x\r\n\tinet 10.0.5.2 netmask 255.255.255.0\r\n",
       {{"10.0.5.2", "eth0"}},
       {"10.0.5.0/24"}},
      {"no final line feed", "eth0: x\n  inet 10.0.5.2 netmask 0xffffff00", {{"10.0.5.2", "eth0"}}, {"10.0.5.0/24"}},
      {"blank lines keep the current name", "eth0: x\n\n   \n  inet 10.0.5.2\n", {{"10.0.5.2", "eth0"}}, {}},
      {"inet6 ignored", "eth0: x\n  inet6 fe80::1 prefixlen 64\n", {}, {}},
      {"inet with a tab after it", "eth0: x\n  inet\t10.0.5.2 netmask 255.255.255.0\n", {}, {}},
      {"bare inet", "eth0: x\n  inet \n  inet\n", {}, {}},
      {"old-style addr: word", "eth0      Link encap:Ethernet\n  inet addr:10.0.5.2  Mask:255.255.255.0\n", {}, {}},
      {"first word not an address", "eth0: x\n  inet 10.0.5 netmask 255.255.255.0\n", {}, {}},
      {"inet in the middle of a line", "eth0: x\n  foo inet 10.0.5.2\n", {}, {}},
      {"later line with the same address wins",
       "eth0: x\n  inet 10.0.5.2 netmask 255.255.255.0\nusb0: x\n  inet 10.0.5.2 netmask 255.255.255.0\n",
       {{"10.0.5.2", "usb0"}},
       {"10.0.5.0/24"}},
      {"networks in order first met, once",
       "eth0: x\n  inet 10.0.5.9 netmask 255.255.255.0\n  inet 10.0.4.1 netmask 255.255.254.0\n"
       "  inet 10.0.5.2 netmask 0xffffff00\n",
       {{"10.0.5.9", "eth0"}, {"10.0.4.1", "eth0"}, {"10.0.5.2", "eth0"}},
       {"10.0.5.0/24", "10.0.4.0/23"}},
      {"Unicode white space is white space",
       "eth0: x\n\u00A0\u00A0inet 10.0.5.2\u00A0netmask\u2003255.255.255.0\n\u00A0wlan9: y\n",
       {{"10.0.5.2", "eth0"}},
       {"10.0.5.0/24"}},
      {"HTML page", "<html><body><h1>Password</h1>\n<form>inet 10.0.5.2</form></body></html>", {}, {}},
      {"empty", "", {}, {}},
  });
}

TEST(DiscoveryIfconfig, ClassifyInterface) {
  struct Case {
    std::string name;
    Medium medium;
  };
  // The name is trimmed and compared without regard to ASCII case, by its beginning: "wl" means
  // Wi-Fi, and "en", "eth" or "usb" mean Ethernet. "us" and "e" are too short to match, "wwan0"
  // begins with "ww", and full-width letters are not folded to ASCII ones.
  const std::vector<Case> cases = {
      {"wlan0", Medium::wifi},        {"wlp2s0", Medium::wifi},        {"WLAN0", Medium::wifi},
      {" wl ", Medium::wifi},         {"eth0", Medium::ethernet},      {"enp3s0", Medium::ethernet},
      {"en", Medium::ethernet},       {"Eth1", Medium::ethernet},      {"usb0", Medium::ethernet},
      {"\tUSB1\n", Medium::ethernet}, {"tailscale0", Medium::unknown}, {"wwan0", Medium::unknown},
      {"tun0", Medium::unknown},      {"lo", Medium::unknown},         {"e", Medium::unknown},
      {"w", Medium::unknown},         {"", Medium::unknown},           {"   ", Medium::unknown},
      {"us", Medium::unknown},        {"\uFF57\uFF4C0", Medium::unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_interface(c.name), c.medium) << "[" << c.name << "]";
}

TEST(DiscoveryIfconfig, ApplyNamesRoutesAndKeepsPublic) {
  // Four routes for four situations: two named by the listing, one named but already marked
  // public, and one the listing does not mention.
  DiscoveredDrone d = drone(kKeyA, {route("192.168.7.30", 3), route("10.0.5.2", 7),
                                    route("203.0.113.9", 40, "", Medium::public_), route("10.9.9.9", 50)});
  const std::string listing =
      "wlan0: x\n  inet 192.168.7.30 netmask 255.255.255.0\n"
      "eth0: x\n  inet 10.0.5.2 netmask 0xffffff00\n"
      "eth1: x\n  inet 203.0.113.9 netmask 255.255.255.0\n";
  // The drone is changed in place and the return value holds the networks learned from the
  // listing, including the one around the public address.
  auto learned = apply_ifconfig(listing, d);
  EXPECT_EQ(texts(learned), (std::vector<std::string>{"192.168.7.0/24", "10.0.5.0/24", "203.0.113.0/24"}));
  EXPECT_EQ(d.routes, (std::vector<DroneRoute>{route("192.168.7.30", 3, "wlan0", Medium::wifi),
                                               route("10.0.5.2", 7, "eth0", Medium::ethernet),
                                               route("203.0.113.9", 40, "eth1", Medium::public_),
                                               route("10.9.9.9", 50)}));
}

TEST(DiscoveryIfconfig, ApplyWithoutRecordedAddressChangesNothing) {
  const DiscoveredDrone before = drone(kKeyA, {route("192.168.7.30", 3)});
  // None of these bodies yields a usable address: empty text, a web page, loopback only, and an
  // address line with no interface header before it. The last one names the drone's own address,
  // so an address without an interface must not touch the route.
  for (std::string body : {"", "<html>password</html>", "lo: x\n  inet 127.0.0.1 netmask 255.0.0.0\n",
                           "  inet 192.168.7.30 netmask 255.255.255.0\n"}) {
    DiscoveredDrone d = before;
    EXPECT_TRUE(apply_ifconfig(body, d).empty()) << body;
    EXPECT_EQ(d, before) << body;
  }
  // A listing naming other addresses still teaches its networks.
  DiscoveredDrone d = before;
  // The route's address is missing from this listing, so the drone stays equal to its earlier
  // state while the network is still returned.
  auto learned = apply_ifconfig("eth0: x\n  inet 10.0.5.2 netmask 255.255.255.0\n", d);
  EXPECT_EQ(texts(learned), (std::vector<std::string>{"10.0.5.0/24"}));
  EXPECT_EQ(d, before);
}

// ---------------------------------------------------------------- merging drones

TEST(DiscoveryMergeDrone, NewKeyIsInsertedAsIs) {
  DroneMap drones;
  DiscoveredDrone d = drone(kKeyA, {route("10.0.5.2", 9), route("10.0.6.2", 3)}, 12, false);
  merge_drone(drones, d);
  ASSERT_EQ(drones.size(), 1u);
  // The routes stay at latencies 9 and 3, in that order. Sorting happens only when a record is
  // merged into one already present.
  EXPECT_EQ(drones.at(kKeyA), d);  // routes are not re-sorted on insertion
}

TEST(DiscoveryMergeDrone, Table) {
  struct Case {
    std::string name;
    DiscoveredDrone known, incoming, expected;
  };
  const std::vector<Case> cases = {
      {"online if either, smaller last_seen_s",
       drone(kKeyA, {}, 30, false), drone(kKeyA, {}, 0, true), drone(kKeyA, {}, 0, true)},
      {"stays online, last_seen_s from the known one",
       drone(kKeyA, {}, 4, true), drone(kKeyA, {}, 30, false), drone(kKeyA, {}, 4, true)},
      {"same address replaced, new one appended, sorted",
       drone(kKeyA, {route("10.0.5.2", 10), route("10.0.6.2", 20)}),
       drone(kKeyA, {route("10.0.7.2", 10), route("10.0.6.2", 5, "eth0", Medium::ethernet)}),
       drone(kKeyA, {route("10.0.6.2", 5, "eth0", Medium::ethernet), route("10.0.5.2", 10), route("10.0.7.2", 10)})},
      {"replaced in place: equal latencies keep the known order",
       drone(kKeyA, {route("10.0.5.2", 10), route("10.0.6.2", 10)}),
       drone(kKeyA, {route("10.0.6.2", 10, "usb0"), route("10.0.5.2", 10, "wlan0")}),
       drone(kKeyA, {route("10.0.5.2", 10, "wlan0"), route("10.0.6.2", 10, "usb0")})},
      {"slower replacement moves back",
       drone(kKeyA, {route("10.0.5.2", 1), route("10.0.6.2", 10)}),
       drone(kKeyA, {route("10.0.5.2", 99)}),
       drone(kKeyA, {route("10.0.6.2", 10), route("10.0.5.2", 99)})},
      {"address compared as text",
       drone(kKeyA, {route("fe80::1", 10)}),
       drone(kKeyA, {route("FE80::1", 10)}),
       drone(kKeyA, {route("fe80::1", 10), route("FE80::1", 10)})},
  };
  for (const auto& c : cases) {
    // A second drone is in the map so that each case also shows that merging one key leaves the
    // other record alone.
    DroneMap drones{{kKeyB, drone(kKeyB, {route("10.9.9.9", 1)})}, {kKeyA, c.known}};
    merge_drone(drones, c.incoming);
    EXPECT_EQ(drones.at(kKeyA), c.expected) << c.name;
    EXPECT_EQ(drones.at(kKeyB), drone(kKeyB, {route("10.9.9.9", 1)})) << c.name;
  }
}

// ---------------------------------------------------------------- recently seen

TEST(DiscoveryRecentlySeen, WindowIsFortyFiveSecondsInclusive) {
  // A time well past the clock's zero keeps now - age positive for the ages in this table.
  const MonotonicTime now = MonotonicTime{} + 10h;
  struct Case {
    std::string name;
    std::chrono::nanoseconds age;
    std::optional<std::uint64_t> last_seen_s;  // none: not answered
  };
  // The limit is checked on the exact age and only then is the age cut to whole seconds. 45 s plus
  // 1 ns is therefore out, although it would round down to 45, while 30.9 s is reported as 30.
  const std::vector<Case> cases = {
      {"just now", 0s, 0},
      {"30 s", 30s, 30},
      {"30.9 s rounds down", 30900ms, 30},
      {"44.999 s", 44999ms, 44},
      {"exactly 45.000 s counts", 45s, 45},
      {"45.000000001 s", 45s + 1ns, std::nullopt},
      {"45.001 s", 45001ms, std::nullopt},
      {"46 s", 46s, std::nullopt},
  };
  for (const auto& c : cases) {
    std::map<std::string, SeenDrone> seen;
    // The record is stored offline with last_seen_s 0, so the online flag and the age expected in
    // the answer can only come from add_recently_seen.
    seen[kKeyA] = SeenDrone{drone(kKeyA, {route("10.20.0.5", 8)}, 0, false), now - c.age};
    DroneMap answer;
    add_recently_seen(answer, seen, now);
    if (!c.last_seen_s) {
      EXPECT_TRUE(answer.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(answer.size(), 1u) << c.name;
    EXPECT_EQ(answer.at(kKeyA), drone(kKeyA, {route("10.20.0.5", 8)}, *c.last_seen_s, true)) << c.name;
    EXPECT_FALSE(seen.at(kKeyA).drone.online) << c.name << ": the memory's record is not changed";
  }
}

TEST(DiscoveryRecentlySeen, MergesIntoScanResult) {
  const MonotonicTime now = MonotonicTime{} + 10h;
  DroneMap answer;
  merge_drone(answer, drone(kKeyA, {route("192.168.7.30", 5), route("10.0.5.2", 12)}));
  std::map<std::string, SeenDrone> seen;
  // This sighting is 20 s old, inside the window, so its routes are merged into the scan's answer.
  // The other drone's, at 60 s, is too old and must not appear.
  seen[kKeyA] = SeenDrone{drone(kKeyA, {route("192.168.7.30", 9, "wlan0", Medium::wifi), route("10.20.0.5", 2)}),
                          now - 20s};
  seen[kKeyB] = SeenDrone{drone(kKeyB, {route("10.20.0.6", 4)}), now - 60s};
  add_recently_seen(answer, seen, now);

  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer.at(kKeyA), drone(kKeyA, {route("10.20.0.5", 2), route("192.168.7.30", 9, "wlan0", Medium::wifi),
                                            route("10.0.5.2", 12)},
                                    0, true));
}

// ---------------------------------------------------------------- trace

TEST(DiscoveryTrace, ElapsedFormat) {
  struct Case {
    std::chrono::nanoseconds elapsed;
    std::string text;
  };
  // The unit is the largest of s, ms, µs and ns that leaves a whole part of at least 1, with zero
  // written as "0ns"; there are no minutes, so an hour is "3600s". The fraction is exact and loses
  // only its trailing zeros: 1 s less 1 ns is "999.999999ms", not rounded up to "1s", and 10 s
  // plus 50,500 µs keeps its inner zeros as "10.0505s".
  const std::vector<Case> cases = {
      {1500ms, "1.5s"},
      {412750us, "412.75ms"},
      {2s, "2s"},
      {1s, "1s"},
      {3600s, "3600s"},
      {1s + 1ns, "1.000000001s"},
      {10s + 50500us, "10.0505s"},
      {1s - 1ns, "999.999999ms"},
      {1ms, "1ms"},
      {1050us, "1.05ms"},
      {7us, "7\u00B5s"},
      {7250ns, "7.25\u00B5s"},
      {1000ns, "1\u00B5s"},
      {999ns, "999ns"},
      {250ns, "250ns"},
      {1ns, "1ns"},
      {0ns, "0ns"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_elapsed(c.elapsed), c.text) << c.elapsed.count() << " ns";
}

TEST(DiscoveryTrace, WritesOnlyWhileVariableIsPresent) {
  const char* before = std::getenv("KALVERON_LINK_TRACE");
  // The value is copied because the pointer from getenv may stop being valid once the environment
  // is changed below. The optional keeps absent apart from empty, which matters since an empty
  // value turns the trace on.
  std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;

  ::unsetenv("KALVERON_LINK_TRACE");
  testing::internal::CaptureStderr();
  discovery_trace("quiet");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  ::setenv("KALVERON_LINK_TRACE", "", 1);  // present, even empty
  testing::internal::CaptureStderr();
  discovery_trace("gateway of 192.168.3.0/24 answered at 412.75ms");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[discovery] gateway of 192.168.3.0/24 answered at 412.75ms\n");

  // The environment belongs to the whole process, so the earlier state is put back for the tests
  // that run after this one.
  if (saved) {
    ::setenv("KALVERON_LINK_TRACE", saved->c_str(), 1);
  } else {
    ::unsetenv("KALVERON_LINK_TRACE");
  }
}

// ---------------------------------------------------------------- routing table

TEST(DiscoveryRoutingTable, ProcNetRoute) {
  // The kernel prints these addresses as 32-bit words in the machine's byte order, so this text
  // means other addresses on a big-endian machine.
  if constexpr (std::endian::native != std::endian::little) GTEST_SKIP() << "fixture is in little-endian word order";
  const std::string table =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT                 \n"
      "wlan0\t00000000\t0107A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0                                    \n"
      "wlan0\t0007A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0                                    \n"
      "eth0\t0005000A\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0                                     \n"
      "eth0\t0000FEA9\t00000000\t0001\t0\t0\t1000\t0000FFFF\t0\t0\t0                                    \n"
      "eth0\t0000400A\t0105000A\t0003\t0\t0\t0\t0000FFFF\t0\t0\t0                                       \n"
      "tun0\t0901480A\t0105000A\t0007\t0\t0\t0\tFFFFFFFF\t0\t0\t0                                       \n"
      "eth0\t0010000A\t0105000A\t0003\t0\t0\t0\t00F8FFFF\t0\t0\t0                                       \n"
      "broken\t0010000A\n"
      "bad\tZZ10000A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
      "short\t0010000\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
  EXPECT_EQ(texts(parse_proc_net_route(table)),
            (std::vector<std::string>{"0.0.0.0/0", "192.168.7.0/24", "10.0.5.0/24", "169.254.0.0/16", "10.64.0.0/16",
                                      "10.72.1.9/32", "10.0.16.0/21"}));
  EXPECT_TRUE(parse_proc_net_route("").empty());
  // The header line alone gives no route, so it is not mistaken for a row.
  EXPECT_TRUE(parse_proc_net_route(table.substr(0, table.find('\n') + 1)).empty());
}

// ---------------------------------------------------------------- background sweep

TEST(DiscoverySweepNetworks, Acceptance) {
  const std::vector<Cidr> scan = {cidr("192.168.7.0", 24)};
  struct Case {
    Cidr offered;
    std::optional<std::string> stored;
  };
  const std::vector<Case> cases = {
      {cidr("10.0.5.77", 24), "10.0.5.0/24"},  // stored with host bits cleared
      {cidr("10.0.6.9", 32), "10.0.6.9/32"},
      {cidr("10.0.8.0", 21), "10.0.8.0/21"},
      {cidr("10.0.16.4", 30), "10.0.16.4/30"},
      {cidr("172.16.4.0", 24), "172.16.4.0/24"},
      {cidr("172.31.255.0", 24), "172.31.255.0/24"},
      {cidr("100.64.3.0", 24), "100.64.3.0/24"},
      {cidr("100.127.0.0", 22), "100.127.0.0/22"},
      {cidr("192.168.0.0", 21), "192.168.0.0/21"},  // overlaps the scan subnet, but its base is outside
      {cidr("10.0.0.0", 20), std::nullopt},
      {cidr("10.0.0.0", 31), std::nullopt},
      {cidr("10.0.0.0", 8), std::nullopt},
      {cidr("0.0.0.0", 0), std::nullopt},
      {cidr("172.32.0.0", 24), std::nullopt},
      {cidr("100.128.0.0", 24), std::nullopt},
      {cidr("100.63.255.0", 24), std::nullopt},
      {cidr("169.254.3.0", 24), std::nullopt},
      {cidr("169.254.3.7", 32), std::nullopt},
      {cidr("8.8.8.0", 24), std::nullopt},
      {cidr("192.168.7.128", 25), std::nullopt},  // inside a scan subnet
      {cidr("192.168.7.5", 32), std::nullopt},
      {cidr("192.168.7.77", 24), std::nullopt},
  };
  for (const auto& c : cases) {
    // One list holding one network is offered, so an empty result means that it was refused.
    auto accepted = sweep_networks(scan, {{c.offered}});
    EXPECT_EQ(accepted.empty() ? std::nullopt : std::optional<std::string>(accepted.front().text()), c.stored)
        << c.offered.text();
  }
}

TEST(DiscoverySweepNetworks, OfferOrderAndDuplicates) {
  auto accepted = sweep_networks({cidr("192.168.7.0", 24)},
                                 {{cidr("10.0.5.0", 24), cidr("10.0.5.9", 24)},
                                  {},
                                  {cidr("10.0.9.0", 24), cidr("10.0.5.0", 24), cidr("10.0.5.0", 25)},
                                  {cidr("192.168.7.0", 24), cidr("100.64.0.0", 24)}});
  EXPECT_EQ(texts(accepted),
            (std::vector<std::string>{"10.0.5.0/24", "10.0.9.0/24", "10.0.5.0/25", "100.64.0.0/24"}));
}

TEST(DiscoverySweepList, InterleavesNetworks) {
  // Hosts are taken one per network in rounds. The first round gives one from each, the second
  // skips the used-up /32, and from the third on only the /29 has any left. A large network thus
  // cannot hold back the small ones.
  auto list = interleave_hosts({cidr("10.0.0.0", 30), cidr("10.0.1.5", 32), cidr("10.0.2.0", 29)});
  EXPECT_EQ(texts(list), (std::vector<std::string>{"10.0.0.1", "10.0.1.5", "10.0.2.1", "10.0.0.2", "10.0.2.2",
                                                   "10.0.2.3", "10.0.2.4", "10.0.2.5", "10.0.2.6"}));
  // With a limit of 4 the list stops inside the second round, after its first address.
  auto capped = interleave_hosts({cidr("10.0.0.0", 30), cidr("10.0.1.5", 32), cidr("10.0.2.0", 29)}, 4);
  EXPECT_EQ(texts(capped), (std::vector<std::string>{"10.0.0.1", "10.0.1.5", "10.0.2.1", "10.0.0.2"}));
  EXPECT_TRUE(interleave_hosts({}).empty());
}

TEST(DiscoverySweepList, CappedAt8192) {
  std::vector<Cidr> networks;  // 40 networks of 1,022 hosts
  // Shifting by 10 steps the base by 1,024 addresses, the size of a /22, so the networks lie side
  // by side without overlapping. Together they hold 40,880 hosts, well over the limit.
  for (std::uint32_t k = 0; k < 40; ++k) networks.push_back({ip("10.50.0.0") + (k << 10), 22});
  auto list = interleave_hosts(networks);
  ASSERT_EQ(list.size(), kMaxSweepList);
  ASSERT_EQ(kMaxSweepList, 8192u);
  // The first round is one host from each network in order, so entry k is the first host of
  // network k.
  for (std::uint32_t k = 0; k < 40; ++k) EXPECT_EQ(list[k], networks[k].base + 1);
  // 204 full rounds of 40 make 8,160; the 205th round stops after 32 networks.
  EXPECT_EQ(list[8160], networks[0].base + 205);
  // 8,160 + 32 = 8,192, so the last entry comes from network 31, whose offset 205 is its host in
  // the 205th round.
  EXPECT_EQ(list.back(), networks[31].base + 205);
  EXPECT_EQ(std::set<Ipv4Address>(list.begin(), list.end()).size(), list.size());
}

std::vector<Ipv4Address> numbered(std::string_view first, std::size_t count) {
  std::vector<Ipv4Address> list;
  for (std::size_t i = 0; i < count; ++i) list.push_back(ip(first) + static_cast<Ipv4Address>(i));
  return list;
}

// Half open: from is included and to is not, so the slice has to - from addresses and neighbouring
// slices join without a gap or repeat.
std::vector<Ipv4Address> slice(const std::vector<Ipv4Address>& list, std::size_t from, std::size_t to) {
  return {list.begin() + static_cast<std::ptrdiff_t>(from), list.begin() + static_cast<std::ptrdiff_t>(to)};
}

std::vector<Ipv4Address> joined(std::vector<std::vector<Ipv4Address>> parts) {
  std::vector<Ipv4Address> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A remembered route whose network is the /24 around the address. The tests here look only at the
// address, so they share one key.
KnownRoute known(std::string_view address) { return {ip(address), cidr(address, 24).masked(), kKeyA, 0}; }

// Successive calls with an unchanged list go through it in windows of 128 and wrap round, so each
// address gets its turn over several sweeps.
TEST(DiscoverySweepBatch, WalksTheListWithTheCursor) {
  const auto list = numbered("10.60.0.1", 300);
  SweepList sweep;

  // The stored list is empty at first, so the offered one counts as new: it is stored and read
  // from the start.
  EXPECT_EQ(take_from_sweep_list(sweep, {}, {}, list), slice(list, 0, 128));
  EXPECT_EQ(sweep.addresses, list);
  EXPECT_EQ(sweep.cursor, 128u);
  EXPECT_EQ(take_from_sweep_list(sweep, {}, {}, list), slice(list, 128, 256));
  EXPECT_EQ(sweep.cursor, 256u);
  // 44 addresses are left from 256 to the end, and the remaining 84 places are filled from the
  // beginning, which puts the cursor at 84.
  EXPECT_EQ(take_from_sweep_list(sweep, {}, {}, list), joined({slice(list, 256, 300), slice(list, 0, 84)}));
  EXPECT_EQ(sweep.cursor, 84u);
}

TEST(DiscoverySweepBatch, ShortListIsTakenOnceFromTheCursor) {
  const auto list = numbered("10.60.0.1", 50);
  SweepList sweep{list, 10};
  // The list has fewer than 128 addresses, so the batch is one full round from the cursor and no
  // address comes twice. After 50 steps in a list of 50 the cursor is back at 10.
  EXPECT_EQ(take_from_sweep_list(sweep, {}, {}, list), joined({slice(list, 10, 50), slice(list, 0, 10)}));
  EXPECT_EQ(sweep.cursor, 10u);
}

TEST(DiscoverySweepBatch, ChangedListRestartsTheCursor) {
  const auto list = numbered("10.60.0.1", 300);
  SweepList sweep{list, 200};

  // The same addresses in another order count as a changed list, because the cursor is a position
  // and would point at something else.
  auto reordered = list;
  std::swap(reordered[0], reordered[1]);
  EXPECT_EQ(take_from_sweep_list(sweep, {}, {}, reordered), slice(reordered, 0, 128));
  EXPECT_EQ(sweep.addresses, reordered);
  EXPECT_EQ(sweep.cursor, 128u);

  // Dropping one address from the end is a change as well: the batch starts at 0 again instead of
  // going on from 128.
  auto shorter = slice(reordered, 0, 299);
  EXPECT_EQ(take_from_sweep_list(sweep, {}, {}, shorter), slice(shorter, 0, 128));
  EXPECT_EQ(sweep.cursor, 128u);
}

TEST(DiscoverySweepBatch, KnownAddressesFirstOutsideTheScanThenTheList) {
  const std::vector<Cidr> scan = {cidr("192.168.7.0", 24)};
  const auto list = numbered("10.60.0.1", 300);
  SweepList sweep{list, 290};
  const std::vector<Ipv4Address> known = {ip("10.20.0.5"), ip("192.168.7.9"), ip("10.20.0.6"), ip("10.20.0.5"),
                                          ip("10.30.0.2")};

  // 10.20.0.5 once, 192.168.7.9 is inside the scan; 125 places left.
  EXPECT_EQ(take_from_sweep_list(sweep, known, scan, list),
            joined({{ip("10.20.0.5"), ip("10.20.0.6"), ip("10.30.0.2")}, slice(list, 290, 300), slice(list, 0, 115)}));
  // The 125 places start at position 290: ten reach the end of the list and 115 come from its
  // beginning, so the cursor stops at 115.
  EXPECT_EQ(sweep.cursor, 115u);
}

// List addresses already in the batch are left out but still use up their place, so a batch can be
// smaller than 128 even though the list has more to give.
TEST(DiscoverySweepBatch, RepeatsCountAgainstTheRoom) {
  const auto list = numbered("10.60.0.1", 300);
  SweepList sweep{list, 0};
  const std::vector<Ipv4Address> known = {ip("10.60.0.2"), ip("10.60.0.50")};  // in the list's next window

  auto batch = take_from_sweep_list(sweep, known, {}, list);
  auto expected = joined({known, slice(list, 0, 126)});
  // The search starts after the two known addresses, so only their second appearance, the one from
  // the list, is removed from the expectation.
  expected.erase(std::remove(expected.begin() + 2, expected.end(), ip("10.60.0.2")), expected.end());
  expected.erase(std::remove(expected.begin() + 2, expected.end(), ip("10.60.0.50")), expected.end());
  EXPECT_EQ(batch, expected);
  // Two known addresses leave room for 126 from the list. That window holds both of them again, so
  // 2 + 124 = 126 remain, while the cursor still moves by the full 126.
  EXPECT_EQ(batch.size(), 126u);
  EXPECT_EQ(sweep.cursor, 126u);
}

TEST(DiscoverySweepBatch, AtMost128AndFullFromKnownLeavesTheCursor) {
  const auto list = numbered("10.60.0.1", 300);
  SweepList sweep{list, 7};
  // The known addresses alone fill the batch: the first 128 of 150 are taken and no place is left
  // for the list. The cursor stays, so the next sweep goes on where the list was left.
  EXPECT_EQ(take_from_sweep_list(sweep, numbered("10.70.0.1", 150), {}, list), numbered("10.70.0.1", 128));
  EXPECT_EQ(sweep.cursor, 7u);
}

TEST(DiscoverySweepBatch, EmptyNewListKeepsTheOldOne) {
  const auto list = numbered("10.60.0.1", 300);
  SweepList sweep{list, 5};
  // Without a new list there is no batch, not even for the known address, and the stored list and
  // cursor stay ready for a later sweep.
  EXPECT_TRUE(take_from_sweep_list(sweep, {ip("10.20.0.5")}, {}, {}).empty());
  EXPECT_EQ(sweep.addresses, list);
  EXPECT_EQ(sweep.cursor, 5u);
}

// The memory hands the batch its known drones (remembered routes, then the
// seen drones' IPv4 routes in key order) and holds one sweep at a time.
TEST(DiscoveryMemorySweepSlot, KnownDronesFirstAndOneSweepAtATime) {
  DiscoveryMemory memory;
  memory.set_known_routes({known("10.20.0.5"), known("10.20.0.6")});
  memory.record_sightings({drone(kKeyB, {route("10.30.0.1", 1), route("fe80::1", 2), route("drone.lan", 3)}),
                           drone(kKeyA, {route("10.30.0.2", 1)})},
                          MonotonicTime{});
  const std::vector<Ipv4Address> known_drones = {ip("10.20.0.5"), ip("10.20.0.6"), ip("10.30.0.2"),
                                                 ip("10.30.0.1")};
  EXPECT_EQ(memory.known_drone_addresses(), known_drones);

  std::vector<Ipv4Address> handed;
  // start_sweep takes the function that picks the batch and hands it the memory's own sweep list,
  // so the cursor set here is seen in the memory afterwards. A batch that is not empty takes the
  // slot.
  auto first = memory.start_sweep([&](SweepList& sweep, const std::vector<Ipv4Address>& known) {
    handed = known;
    sweep.cursor = 3;
    return std::vector<Ipv4Address>{ip("10.60.0.1")};
  });
  ASSERT_TRUE(first);
  EXPECT_EQ(handed, known_drones);
  EXPECT_EQ(first->known_drone_addresses, known_drones);
  EXPECT_EQ(memory.sweep_list().cursor, 3u);
  EXPECT_TRUE(memory.sweep_running());

  // Records whether the second picker ran. It must not while a sweep is running, since picking
  // moves the cursor and the addresses chosen would be passed over without a probe.
  bool asked = false;
  auto while_running = memory.start_sweep([&](SweepList&, const std::vector<Ipv4Address>&) {
    asked = true;
    return std::vector<Ipv4Address>{ip("10.60.0.2")};
  });
  EXPECT_FALSE(while_running);
  EXPECT_FALSE(asked);

  // The slot stays taken until this call, so a sweep that did not end it would block later ones.
  memory.end_sweep();
  EXPECT_FALSE(memory.sweep_running());
  // An empty batch does not take the slot.
  EXPECT_FALSE(memory.start_sweep([](SweepList&, const std::vector<Ipv4Address>&) { return std::vector<Ipv4Address>{}; }));
  EXPECT_FALSE(memory.sweep_running());
}

TEST(DiscoveryMemoryGatewaySlot, DueFirstAfterTheIntervalAndOnANewSignature) {
  using std::chrono::seconds;
  DiscoveryMemory memory;
  // Times are handed in, so the test can step through the interval without waiting.
  const MonotonicTime t0{seconds(1000)};
  const seconds interval(60);
  const std::vector<std::string> home = {"eth0 192.168.7.2/24"};

  EXPECT_TRUE(memory.start_gateway_search_if_due(home, t0, interval));
  EXPECT_FALSE(memory.start_gateway_search_if_due(home, t0 + seconds(120), interval));  // one is running
  memory.end_gateway_search();
  EXPECT_FALSE(memory.gateway_search_running());
  // The interval counts from the start of the last search, at t0; end_gateway_search is given no
  // time. At 59 s it is too early, and exactly 60 s is enough.
  EXPECT_FALSE(memory.start_gateway_search_if_due(home, t0 + seconds(59), interval));
  EXPECT_TRUE(memory.start_gateway_search_if_due(home, t0 + seconds(60), interval));
  memory.end_gateway_search();

  // A changed signature makes a search due at once and forgets the live networks.
  EXPECT_TRUE(memory.record_live_network(cidr("10.9.0.0", 24)));
  // The return value tells whether the network was new, so recording it again gives false.
  EXPECT_FALSE(memory.record_live_network(cidr("10.9.0.0", 24)));
  // Only one second has passed since the last start, so the interval alone would refuse. The old
  // live networks belonged to another place in the network and are dropped with the old signature.
  EXPECT_TRUE(memory.start_gateway_search_if_due({"wlan0 10.1.0.5/24"}, t0 + seconds(61), interval));
  EXPECT_TRUE(memory.remembered_networks().live.empty());
}

// ---------------------------------------------------------------- gateway search

TEST(DiscoveryGatewayCandidates, AllWithoutKnownNetworks) {
  auto all = gateway_candidates({});
  ASSERT_EQ(all.size(), 528u);
  EXPECT_EQ(all[0].text(), "192.168.0.0/24");
  EXPECT_EQ(all[255].text(), "192.168.255.0/24");
  EXPECT_EQ(all[256].text(), "10.0.0.0/24");
  EXPECT_EQ(all[511].text(), "10.255.0.0/24");
  EXPECT_EQ(all[512].text(), "172.16.0.0/24");
  EXPECT_EQ(all[527].text(), "172.31.0.0/24");
  auto all_texts = texts(all);
  EXPECT_EQ(std::set<std::string>(all_texts.begin(), all_texts.end()).size(), 528u);
}

TEST(DiscoveryGatewayCandidates, Exclusions) {
  struct Case {
    std::string name;
    std::vector<Cidr> known;
    std::size_t count;
    std::vector<std::string> left_out;
  };
  const std::vector<Case> cases = {
      {"own /24", {cidr("192.168.7.0", 24)}, 527, {"192.168.7.0/24"}},
      {"same first three octets", {cidr("192.168.7.77", 32)}, 527, {"192.168.7.0/24"}},
      {"same octets, base not contained", {cidr("10.5.0.128", 25)}, 527, {"10.5.0.0/24"}},
      {"containment alone", {cidr("10.4.0.0", 14)}, 524, {"10.4.0.0/24", "10.5.0.0/24", "10.6.0.0/24", "10.7.0.0/24"}},
      {"all of 192.168", {cidr("192.168.0.0", 16)}, 272, {"192.168.0.0/24", "192.168.255.0/24"}},
      {"all of 10", {cidr("10.0.0.0", 8)}, 272, {"10.0.0.0/24", "10.255.0.0/24"}},
      {"all of 172.16/12", {cidr("172.16.0.0", 12)}, 512, {"172.16.0.0/24", "172.31.0.0/24"}},
      {"neighbour network stays", {cidr("10.5.1.0", 24)}, 528, {}},
      {"everything", {cidr("0.0.0.0", 0)}, 0, {}},
      {"several", {cidr("192.168.7.0", 24), cidr("10.5.0.0", 24), cidr("192.168.7.0", 24)}, 526,
       {"192.168.7.0/24", "10.5.0.0/24"}},
  };
  for (const auto& c : cases) {
    auto candidates = texts(gateway_candidates(c.known));
    EXPECT_EQ(candidates.size(), c.count) << c.name;
    // left_out names only samples of what is removed; the count above covers the rest, so a row
    // needs both.
    for (const auto& gone : c.left_out) {
      EXPECT_EQ(std::count(candidates.begin(), candidates.end(), gone), 0) << c.name << ": " << gone;
    }
  }
}

TEST(DiscoveryGatewaySignature, AddressesAndSweepableRoutesSortedOnce) {
  // Loopback addresses are left out and the repeated one is written once. There is no limit on
  // width here: the /32 and the /16 stay, since a change of address matters even where the network
  // is not scanned.
  const std::vector<InterfaceAddress> addresses = {
      {ip("192.168.7.20"), 24}, {ip("127.0.0.1"), 8},  {ip("10.0.5.2"), 24}, {ip("100.72.1.9"), 32},
      {ip("172.17.0.1"), 16},   {ip("192.168.7.20"), 24}, {ip("127.0.1.1"), 32},
  };
  const std::vector<Cidr> routes = {
      cidr("0.0.0.0", 0),     cidr("192.168.7.0", 24), cidr("10.64.0.0", 16), cidr("10.10.0.0", 22),
      cidr("169.254.0.0", 16), cidr("169.254.5.0", 24), cidr("8.8.8.0", 24),  cidr("100.64.3.0", 24),
      cidr("10.10.0.0", 22),  cidr("10.72.1.9", 32),   cidr("10.0.9.0", 31),
  };
  // The entries are sorted as text, so the order in which the system reports addresses and routes
  // cannot look like a change and set off a new gateway search. As text, "10.72" comes before
  // "100.64" because a point sorts before a digit. Of the routes, the default one, the /16s, the
  // link-local and public ones and the /31 are missing, as in the sweep's acceptance table.
  EXPECT_EQ(network_signature(addresses, routes),
            (std::vector<std::string>{"10.0.5.2/24", "100.72.1.9/32", "172.17.0.1/16", "192.168.7.20/24",
                                      "route 10.10.0.0/22", "route 10.72.1.9/32", "route 100.64.3.0/24",
                                      "route 192.168.7.0/24"}));
  EXPECT_TRUE(network_signature({}, {}).empty());
  // Another address in the same /24 gives another signature, so a new lease on the same network
  // also counts as a change.
  EXPECT_NE(network_signature({{ip("192.168.7.20"), 24}}, {}), network_signature({{ip("192.168.7.21"), 24}}, {}));
}

}  // namespace
}  // namespace vuvi
