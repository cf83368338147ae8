/*
 * Pins down which host texts may become part of a drone URL, and the exact text that results. A
 * host arrives either as raw text with a port, where module_base_url throws on refusal, or as a
 * DroneAddress that is already parsed and carries its own ports. base_url_or_error turns the
 * thrown Error into a string, so accepted and refused hosts fit in one table. The DroneAddress
 * table sends its refused texts through both routes, so the two must agree on them.
 */
#include "net/drone_url.hpp"

#include <gtest/gtest.h>

#include "vuvi/error.hpp"

namespace vuvi {
namespace {

// Catches only Error, so another kind of exception escapes and fails the test.
std::string base_url_or_error(std::string_view host, std::uint16_t port) {
  try {
    return module_base_url(host, port);
  } catch (const Error& e) {
    return std::string("error: ") + e.what();
  }
}

TEST(ModuleBaseUrl, Table) {
  const std::string label63(63, 'a'), label64(64, 'a');
  // 4 labels of 63 plus 3 dots is 255; trim to exactly 253 and 254.
  std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  // The last label grows to 62 characters, still within the 63 allowed, so only the total length
  // can get this name refused.
  std::string name254 = name253 + "b";
  struct Case {
    std::string host;
    std::uint16_t port;
    std::string expected;
  };
  // Port 22 with a bad host reports the port, so the port is checked before the host.
  // 2001:db8:0:0:1:0:0:1 has two zero runs of equal length, and the first is the one shortened.
  const std::vector<Case> cases = {
      {"10.1.2.3", 5050, "http://10.1.2.3:5050"},
      {"fe80::1", 8080, "http://[fe80::1]:8080"},
      {"FE80:0:0:0:0:0:0:1", 8200, "http://[fe80::1]:8200"},
      {"2001:db8:0:0:1:0:0:1", 8300, "http://[2001:db8::1:0:0:1]:8300"},
      {"drone-7.lan", 8000, "http://drone-7.lan:8000"},
      {label63 + ".lan", 5050, "http://" + label63 + ".lan:5050"},
      {name253, 5050, "http://" + name253 + ":5050"},
      {"10.1.2.3", 22, "error: port 22 is not a module port"},
      {"not an address!", 22, "error: port 22 is not a module port"},
      {"-drone.lan", 8080, "error: not an address: -drone.lan"},
      {"drone-.lan", 8080, "error: not an address: drone-.lan"},
      {"drone..lan", 8080, "error: not an address: drone..lan"},
      {label64 + ".lan", 8080, "error: not an address: " + label64 + ".lan"},
      {name254, 8080, "error: not an address: " + name254},
      {"drone_7.lan", 8080, "error: not an address: drone_7.lan"},
      {"", 8080, "error: not an address: "},
      {"drone.lan.", 8080, "error: not an address: drone.lan."},
      {"fe80::1%eth0", 8080, "error: not an address: fe80::1%eth0"},
      {"dröne.lan", 8080, "error: not an address: dröne.lan"},
      // An error text ends at the first NUL; what matters is the refusal.
      {std::string("10.1.2.3\0evil", 13), 8080, "error: not an address: 10.1.2.3"},
  };
  for (const auto& c : cases) EXPECT_EQ(base_url_or_error(c.host, c.port), c.expected) << c.host << ":" << c.port;
}

TEST(DroneUrl, Forms) {
  auto url = [](std::string_view address, DroneService service, std::string_view path) {
    return drone_url(DroneAddress::require(address), service, path);
  };
  EXPECT_EQ(url("192.168.4.7", DroneService::agent, "/hkey"), "http://192.168.4.7:5050/hkey");
  EXPECT_EQ(url("fd00::7", DroneService::web, "/cpujson"), "http://[fd00::7]:8080/cpujson");
  EXPECT_EQ(url("drone-7.lan", DroneService::module_state, "/api/state"), "http://drone-7.lan:8000/api/state");
  // Written as given; the module base URL writes IPv6 canonically.
  EXPECT_EQ(url("FD00:0::7", DroneService::web, ""), "http://[FD00:0::7]:8080");
  EXPECT_EQ(module_base_url(DroneAddress::require("FD00:0::7"), 8300), "http://[fd00::7]:8300");
  // The first octet sits in the high byte: 0x0A000007 is 10.0.0.7.
  EXPECT_EQ(drone_url(DroneAddress::of_ipv4(0x0A000007), DroneService::agent, "/ifconfig"),
            "http://10.0.0.7:5050/ifconfig");
  // Aimed elsewhere, as tests do; the module pages keep the port they are given.
  DroneAddress aimed = DroneAddress::require("127.0.0.1").on_ports({1001, 1002, 1003});
  // on_ports takes its ports in the order agent, web, module_state.
  EXPECT_EQ(drone_url(aimed, DroneService::agent, "/a"), "http://127.0.0.1:1001/a");
  EXPECT_EQ(drone_url(aimed, DroneService::web, "/b"), "http://127.0.0.1:1002/b");
  EXPECT_EQ(drone_url(aimed, DroneService::module_state, "/c"), "http://127.0.0.1:1003/c");
  EXPECT_EQ(module_base_url(aimed, 8200), "http://127.0.0.1:8200");
}

TEST(DroneAddress, OnlyHostsBecomeAddresses) {
  struct Case {
    std::string text;
    bool accepted;
  };
  // Number-like names are judged by their last label: drone.09 is refused because 09 is a number,
  // while drone.0xg passes because g is no hex digit. 2130706433 is 0x7F000001, which resolvers
  // read as 127.0.0.1.
  const std::vector<Case> cases = {
      {"10.0.0.7", true},
      {"fe80::1", true},
      {"::ffff:192.168.0.1", true},
      {"drone-7.lan", true},
      {"DRONE7", true},
      // Whatever could move the request to another port, path, host or user.
      {"host/x#", false},
      {"10.0.0.7:8080", false},
      {"10.0.0.7/x?", false},
      {"10.0.0.7#", false},
      {"10.0.0.7?a=b", false},
      {"user@10.0.0.7", false},
      {"evil.example#", false},
      {"[::1]", false},
      {"[::1]:80", false},
      {"fe80::1%eth0", false},
      {"http://10.0.0.7", false},
      {" 10.0.0.7", false},
      {"10.0.0.7\n", false},
      {std::string("10.0.0.7\0evil", 13), false},
      {"10.0.0.7\\x", false},
      {"bad_host", false},
      {"drone..lan", false},
      {"drone.lan.", false},
      {"", false},
      // Numbers the resolver and the URL rules read as another address than
      // the text names: the drone shown would not be the drone asked.
      {"2130706433", false},
      {"0x7f.1", false},
      {"0X7F.0.0.1", false},
      {"0177.0.0.1", false},
      {"10.0.0.010", false},
      {"127.1", false},
      {"10.0.0.0x10", false},
      {"1.2.3.4.5", false},
      {"drone.09", false},
      // Digits and "0x" inside names are fine while the last label is a word.
      {"0x7f.lan", true},
      {"10.0.0.7.lan", true},
      {"7drone", true},
      {"drone.0xg", true},
  };
  for (const auto& c : cases) {
    auto address = DroneAddress::parse(c.text);
    EXPECT_EQ(address.has_value(), c.accepted) << c.text;
    // Branches on the actual result, not on c.accepted: EXPECT_EQ does not stop the test, and a
    // wrongly refused text would lead to reading an empty optional.
    if (address) {
      EXPECT_EQ(address->text(), c.text);
      EXPECT_EQ(address->ports(), DronePorts{});
    } else {
      // kWebPort passes the port check, so the host is what gets refused. c_str() cuts the
      // expected text at the first NUL, just as what() does.
      EXPECT_EQ(base_url_or_error(c.text, kWebPort), "error: not an address: " + std::string(c.text.c_str()));
    }
  }
  // A bad entry is dropped without failing the whole list, and the others keep their order.
  EXPECT_EQ(drone_addresses({"10.0.0.7", "host/x#", "fe80::2"}),
            (std::vector<DroneAddress>{DroneAddress::require("10.0.0.7"), DroneAddress::require("fe80::2")}));
}

}  // namespace
}  // namespace vuvi
