#include "discovery/address_check.hpp"

#include <gtest/gtest.h>

#include "net/drone_url.hpp"
#include "vuvi/error.hpp"

namespace vuvi {
namespace {

// The host, or "error: " and the text the operator sees.
std::string host_or_error(std::string_view typed) {
  try {
    return checked_drone_host(typed).text();
  } catch (const Error& e) {
    return std::string("error: ") + e.what();
  }
}

struct Case {
  std::string name;
  std::string typed;
  std::string expected;
};

void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(host_or_error(c.typed), c.expected) << c.name << ": [" << c.typed << "]";
}

TEST(AddressCheck, HostsOfTypedAddresses) {
  run({
      {"bare IPv4", "10.0.0.7", "10.0.0.7"},
      {"spaces around", "  10.0.0.7  ", "10.0.0.7"},
      {"tabs and line feeds around", "\t10.0.0.7\r\n", "10.0.0.7"},
      {"Unicode spaces around", "\u00A010.0.0.7\u3000", "10.0.0.7"},
      {"typed port ignored", "10.0.0.7:8080", "10.0.0.7"},
      {"port and path ignored", "http://10.0.0.7:8080/status", "10.0.0.7"},
      {"query and fragment ignored", "drone.lan/a/b?x=1#frag", "drone.lan"},
      {"empty port", "drone.lan:", "drone.lan"},
      {"https accepted", "https://10.0.0.7", "10.0.0.7"},
      {"scheme in capitals", "HTTPS://Drone.Lan/", "drone.lan"},
      {"name with final dot", "Drone-7.LAN.", "drone-7.lan"},
      {"every final dot removed", "drone.lan...", "drone.lan"},
      {"IPv4 with final dot", "10.0.0.7.", "10.0.0.7"},
      {"bare IPv6", "fe80::1", "fe80::1"},
      {"IPv6 in brackets with port", "http://[fe80::1]:8080", "fe80::1"},
      {"IPv6 in brackets without scheme", "[2001:db8::7]:5050", "2001:db8::7"},
      {"IPv6 made canonical", "FE80:0:0:0:0:0:0:1", "fe80::1"},
      {"longest zero run compressed", "2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"IPv6 in URL made canonical", "http://[2001:0db8:0000:0000:0000:0000:0000:0001]/", "2001:db8::1"},
      {"all-zero IPv6", "::", "::"},
      {"IPv4-mapped IPv6 keeps its dotted part", "::FFFF:192.168.0.1", "::ffff:192.168.0.1"},
      {"IPv4-mapped IPv6 in a URL", "http://[::ffff:c0a8:1]:8080/", "::ffff:192.168.0.1"},
      {"tab inside is dropped", "10.0.\t0.7", "10.0.0.7"},
      {"percent-encoded dotted quad", "http://%31%30.0.0.7/", "10.0.0.7"},
      {"percent-encoded name", "http://drone%2Dseven.lan", "drone-seven.lan"},
      {"international name to Punycode", "Dröne.LAN", "xn--drne-6qa.lan"},
      {"full-width letters mapped", "\uFF44\uFF52\uFF4F\uFF4E\uFF45.lan", "drone.lan"},
      {"extra slashes after scheme", "http:////drone.lan", "drone.lan"},
  });
}

TEST(AddressCheck, RefusalMessages) {
  const std::string long_name(300, 'a');
  run({
      {"empty", "", "error: enter a hostname or IP address"},
      {"only spaces", "   ", "error: enter a hostname or IP address"},
      {"only Unicode spaces", "\u2003\t\u00A0\n", "error: enter a hostname or IP address"},

      {"no host after scheme", "http://", "error: enter a valid hostname or IP address"},
      {"no scheme before ://", "://drone.lan", "error: enter a valid hostname or IP address"},
      {"port out of range", "10.0.0.7:99999", "error: enter a valid hostname or IP address"},
      {"two ports", "http://drone.lan:8080:9090", "error: enter a valid hostname or IP address"},
      {"IPv4 part too large", "10.0.0.256", "error: enter a valid hostname or IP address"},
      {"five IPv4 parts", "1.2.3.4.5", "error: enter a valid hostname or IP address"},
      {"unclosed bracket", "http://[fe80::1", "error: enter a valid hostname or IP address"},
      {"IPv6 zone", "fe80::1%eth0", "error: enter a valid hostname or IP address"},
      {"IPv6 zone in brackets", "http://[fe80::1%25eth0]/", "error: enter a valid hostname or IP address"},
      {"space inside", "drone lan", "error: enter a valid hostname or IP address"},

      {"ftp", "ftp://10.0.0.7", "error: only HTTP device addresses are supported"},
      {"file", "file:///etc/passwd", "error: only HTTP device addresses are supported"},
      {"websocket", "ws://drone.lan", "error: only HTTP device addresses are supported"},
      {"scheme checked before credentials", "ftp://admin@drone.lan", "error: only HTTP device addresses are supported"},

      {"user name", "admin@10.0.0.7", "error: an address cannot contain credentials"},
      {"user and password", "http://admin:secret@drone.lan", "error: an address cannot contain credentials"},
      {"password alone", "http://:secret@drone.lan", "error: an address cannot contain credentials"},
      {"host-looking user name", "http://drone.lan:5050@other.lan", "error: an address cannot contain credentials"},

      {"underscore", "dr_one", "error: not an address: dr_one"},
      {"named after lower-casing and dots", "Dr_One.", "error: not an address: dr_one"},
      {"label starting with hyphen", "-drone.lan", "error: not an address: -drone.lan"},
      {"label ending with hyphen", "drone-", "error: not an address: drone-"},
      {"64-character label", std::string(64, 'x') + ".lan", "error: not an address: " + std::string(64, 'x') + ".lan"},
      {"name longer than 253", long_name, "error: not an address: " + long_name},
      {"nothing left after the dots", "...", "error: not an address: "},
  });
}

// A browser reads these numbers as an IPv4 address other than the one the
// text seems to name ("10.0.0.010" is 10.0.0.8). Refused, naming the host as
// typed, so that the address shown is always the address asked.
TEST(AddressCheck, NumbersThatReadAsAnotherAddress) {
  run({
      {"one 32-bit number", "2130706433", "error: not an address: 2130706433"},
      {"hexadecimal and short", "0x7f.1", "error: not an address: 0x7f.1"},
      {"octal part", "0177.0.0.1", "error: not an address: 0177.0.0.1"},
      {"leading zero in the last part", "10.0.0.010", "error: not an address: 10.0.0.010"},
      {"leading zero in the first part", "010.0.0.7", "error: not an address: 010.0.0.7"},
      {"hexadecimal part in capitals", "0X0A.0.0.7", "error: not an address: 0x0a.0.0.7"},
      {"short form", "10.7", "error: not an address: 10.7"},
      {"with a final dot", "127.1.", "error: not an address: 127.1"},
      {"inside a URL with port and path", "http://10.0.0.010:8080/status", "error: not an address: 10.0.0.010"},
      {"in https", "https://2130706433/", "error: not an address: 2130706433"},
      {"percent-encoded", "http://%30x7f.1/", "error: not an address: 0x7f.1"},
      {"full-width digits", "\uFF11\uFF12\uFF17.\uFF11", "error: not an address: 127.1"},
      // Written as the core writes it, the same number is an address.
      {"plain dotted quad in a URL", "http://10.0.0.8:8080/", "10.0.0.8"},
      {"plain dotted quad with a final dot", "127.0.0.1.", "127.0.0.1"},
  });
}

TEST(AddressCheck, HostileInput) {
  const std::string huge(100000, '9');
  run({
      {"NUL inside", std::string("10.0.0.7\0x", 10), "error: enter a valid hostname or IP address"},
      {"control character", "drone\x01.lan", "error: enter a valid hostname or IP address"},
      {"script URL", "javascript:alert(1)", "error: enter a valid hostname or IP address"},
      {"mail address reads as credentials", "mailto:ops@drone.lan", "error: an address cannot contain credentials"},
      {"invalid UTF-8", "drone\xff.lan", "error: enter a valid hostname or IP address"},
      {"huge number", huge, "error: enter a valid hostname or IP address"},
      {"huge port", "drone.lan:" + huge, "error: enter a valid hostname or IP address"},
  });
}

// The agent is asked on port 5050 whatever was typed, over plain HTTP.
TEST(AddressCheck, IdentityUrl) {
  struct UrlCase {
    std::string typed, url;
  };
  const std::vector<UrlCase> cases = {
      {" 10.0.0.7 ", "http://10.0.0.7:5050/hkey"},
      {"10.0.0.7:8080", "http://10.0.0.7:5050/hkey"},
      {"http://10.0.0.7:8080/status", "http://10.0.0.7:5050/hkey"},
      {"https://drone.lan:8443", "http://drone.lan:5050/hkey"},
      {"fe80::1", "http://[fe80::1]:5050/hkey"},
      {"http://[fe80::1]:8080", "http://[fe80::1]:5050/hkey"},
      {"::ffff:192.168.0.1", "http://[::ffff:192.168.0.1]:5050/hkey"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(module_base_url(checked_drone_host(c.typed), kAgentPort) + "/hkey", c.url) << c.typed;
  }
}

}  // namespace
}  // namespace vuvi
