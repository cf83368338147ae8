#include "vuvi/drone_url.hpp"

#include <gtest/gtest.h>

#include "vuvi/error.hpp"

namespace vuvi {
namespace {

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
  std::string name254 = name253 + "b";
  struct Case {
    std::string host;
    std::uint16_t port;
    std::string expected;
  };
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
  EXPECT_EQ(drone_url("192.168.4.7", kAgentPort, "/hkey"), "http://192.168.4.7:5050/hkey");
  EXPECT_EQ(drone_url("fd00::7", kWebPort, "/cpujson"), "http://[fd00::7]:8080/cpujson");
  EXPECT_EQ(drone_url("drone-7.lan", kModuleStatePort, "/api/state"), "http://drone-7.lan:8000/api/state");
}

}  // namespace
}  // namespace vuvi
