#include "net/url.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "net/percent_encoding.hpp"

namespace vuvi {
namespace {

using nlohmann::json;

json load(const std::string& name) {
  std::string path = std::string(VUVI_TEST_DATA) + "/url/" + name;
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open " + path);
  return json::parse(file);
}

// Inputs shown in failure messages with their control characters visible.
std::string visible(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::string with_prefix(char prefix, const std::optional<std::string>& part) {
  return part && !part->empty() ? prefix + *part : std::string();
}

std::string port_text(const Url& url) { return url.port() ? std::to_string(*url.port()) : std::string(); }

// Cases whose expected result needs a newer UTS #46 table than Debian 12's
// libidn2 2.3.3 carries, or a check libidn2 cannot switch off (it applies
// IDNA2008 and DNS rules on top of UTS #46). Keyed by input; each one must
// still be in the data, so a stale entry shows.
const std::map<std::string, std::string> kUrlSkips = {
    {"https://%e2%98%83", "U+2603 is UTS #46 valid; libidn2 also applies IDNA2008, which disallows symbols"},
    {"ftp://%e2%98%83", "U+2603 is UTS #46 valid; libidn2 also applies IDNA2008, which disallows symbols"},
};
const std::map<std::string, std::string> kHostSkips = {
    {"a\u2020--", "libidn2 always rejects \"--\" in the 3rd and 4th position (CheckHyphens)"},
    {"-\u2020", "libidn2 always rejects a leading hyphen (CheckHyphens)"},
    {"x01234567890123456789012345678901234567890123456789012345678901\u2020",
     "libidn2 always limits a label to 63 octets (VerifyDnsLength)"},
    {"www.lookout\u2027net", "U+2027 is UTS #46 valid; libidn2 also applies IDNA2008, which disallows it"},
    {"\u2665.net", "U+2665 is UTS #46 valid; libidn2 also applies IDNA2008, which disallows symbols"},
    {"look\u180Eout.net", "U+180E is ignored by newer UTS #46 tables; disallowed in libidn2's"},
    {"look\u206Bout.net", "U+206B is ignored by newer UTS #46 tables; disallowed in libidn2's"},
    {"\u04C0.com", "U+04C0 maps to U+04CF in newer UTS #46 tables; disallowed in libidn2's"},
    {"\U0002F868.com", "U+2F868 maps to U+36FC in newer UTS #46 tables; disallowed in libidn2's"},
    {"\u2183.com", "U+2183 maps to U+2184 in newer UTS #46 tables; disallowed in libidn2's"},
    {"\u1E9E.com", "U+1E9E maps to U+00DF in newer UTS #46 tables; to \"ss\" in libidn2's"},
    {"\u1E9E.foo.com", "U+1E9E maps to U+00DF in newer UTS #46 tables; to \"ss\" in libidn2's"},
};

void check_url_case(const std::string& input, const json& expected) {
  std::optional<Url> url = Url::parse(input);
  if (expected.value("failure", false)) {
    EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
    return;
  }
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), expected["href"]);
  EXPECT_EQ(url->scheme() + ":", expected["protocol"]);
  EXPECT_EQ(url->username(), expected["username"]);
  EXPECT_EQ(url->password(), expected["password"]);
  EXPECT_EQ(url->hostname(), expected["hostname"]);
  EXPECT_EQ(port_text(*url), expected["port"]);
  EXPECT_EQ(url->hostname() + (url->port() ? ":" + port_text(*url) : ""), expected["host"]);
  EXPECT_EQ(url->pathname(), expected["pathname"]);
  EXPECT_EQ(with_prefix('?', url->query()), expected["search"]);
  EXPECT_EQ(with_prefix('#', url->fragment()), expected["hash"]);
}

// A host case is read both inside a URL and by the host parser alone.
void check_host_case(const std::string& input, const json& output) {
  std::optional<Url> url = Url::parse("https://" + input + "/x");
  std::optional<Host> host = parse_host(input);
  if (output.is_null()) {
    EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
    EXPECT_FALSE(host.has_value()) << "parsed as " << host->serialize();
    return;
  }
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->hostname(), output);
  EXPECT_EQ(url->pathname(), "/x");
  EXPECT_EQ(url->href(), "https://" + output.get<std::string>() + "/x");
  ASSERT_TRUE(host.has_value());
  EXPECT_EQ(host->serialize(), output);
}

// This parser has no base URL: only cases without one, or with about:blank
// (against which nothing but a fragment-only reference resolves), apply.
bool needs_base(const json& base, const std::string& input) {
  if (base.is_null()) return false;
  if (base != "about:blank") return true;
  std::size_t first = input.find_first_not_of(" \t\n\r");
  return first != std::string::npos && input[first] == '#';
}

// Data cases are compared the way the URL API exposes them.
TEST(UrlConformance, AbsoluteInputsMatchTheStandardsData) {
  json cases = load("urltestdata.json");
  int checked = 0;
  std::set<std::string> skipped;
  for (const json& c : cases) {
    if (!c.is_object()) continue;  // comments
    std::string input = c["input"];
    if (needs_base(c.value("base", json()), input)) continue;
    if (kUrlSkips.contains(input)) {
      skipped.insert(input);
      continue;
    }
    SCOPED_TRACE("input: " + visible(input));
    ++checked;
    check_url_case(input, c);
  }
  EXPECT_GT(checked, 500);
  EXPECT_EQ(skipped.size(), kUrlSkips.size());
}

TEST(UrlConformance, HostsMatchTheToAsciiData) {
  json cases = load("toascii.json");
  int checked = 0;
  std::set<std::string> skipped;
  for (const json& c : cases) {
    if (!c.is_object()) continue;
    std::string input = c["input"];
    if (kHostSkips.contains(input)) {
      skipped.insert(input);
      continue;
    }
    SCOPED_TRACE("host: " + visible(input));
    ++checked;
    check_host_case(input, c["output"]);
  }
  EXPECT_GT(checked, 70);
  EXPECT_EQ(skipped.size(), kHostSkips.size());
}

// How typed drone addresses read.
struct AddressCase {
  std::string input;
  std::string href;
  HostKind kind;
  std::string hostname;
  std::optional<std::uint16_t> port;
};

TEST(Url, DroneAddresses) {
  constexpr std::optional<std::uint16_t> kNoPort;
  const AddressCase cases[] = {
      // IPv4 number forms a browser accepts.
      {"http://0x7f.1/", "http://127.0.0.1/", HostKind::ipv4, "127.0.0.1", kNoPort},
      {"http://0X7F.0.0.1", "http://127.0.0.1/", HostKind::ipv4, "127.0.0.1", kNoPort},
      {"http://0300.0250.1.1/", "http://192.168.1.1/", HostKind::ipv4, "192.168.1.1", kNoPort},
      {"http://3232235777/", "http://192.168.1.1/", HostKind::ipv4, "192.168.1.1", kNoPort},
      {"http://192.168.257/", "http://192.168.1.1/", HostKind::ipv4, "192.168.1.1", kNoPort},
      {"http://10.0.0.7./", "http://10.0.0.7/", HostKind::ipv4, "10.0.0.7", kNoPort},
      // IPv6, written back in RFC 5952 form.
      {"http://[2001:db8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/", HostKind::ipv6, "[2001:db8::1:0:0:1]",
       kNoPort},
      {"http://[2001:DB8::A]:8080/x", "http://[2001:db8::a]:8080/x", HostKind::ipv6, "[2001:db8::a]", 8080},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/", HostKind::ipv6, "[::ffff:c0a8:1]", kNoPort},
      {"http://[fe80::1]", "http://[fe80::1]/", HostKind::ipv6, "[fe80::1]", kNoPort},
      // Names: lower-cased, a final dot kept, non-ASCII labels in Punycode.
      {"http://Drone-7.LAN./", "http://drone-7.lan./", HostKind::domain, "drone-7.lan.", kNoPort},
      {"HTTP://Drone.Example/", "http://drone.example/", HostKind::domain, "drone.example", kNoPort},
      {"http://dr_one/", "http://dr_one/", HostKind::domain, "dr_one", kNoPort},
      {"http://b\u00FCcher.example/", "http://xn--bcher-kva.example/", HostKind::domain, "xn--bcher-kva.example",
       kNoPort},
      // Ports: the scheme's own is dropped, an empty one is no port.
      {"http://10.0.0.7:8080/status", "http://10.0.0.7:8080/status", HostKind::ipv4, "10.0.0.7", 8080},
      {"https://drone.example:443/s?x=1#top", "https://drone.example/s?x=1#top", HostKind::domain, "drone.example",
       kNoPort},
      {"http://10.0.0.7:80/", "http://10.0.0.7/", HostKind::ipv4, "10.0.0.7", kNoPort},
      {"http://10.0.0.7:/", "http://10.0.0.7/", HostKind::ipv4, "10.0.0.7", kNoPort},
      {"https://10.0.0.7:80/", "https://10.0.0.7:80/", HostKind::ipv4, "10.0.0.7", 80},
      // Other schemes parse, so a caller can tell "wrong scheme" from "not a URL".
      {"ftp://10.0.0.7/", "ftp://10.0.0.7/", HostKind::ipv4, "10.0.0.7", kNoPort},
      {"drone://10.0.0.7:5050", "drone://10.0.0.7:5050", HostKind::opaque, "10.0.0.7", 5050},
      // Paths are normalised.
      {"http://drone/a/./b/../c", "http://drone/a/c", HostKind::domain, "drone", kNoPort},
      {"http://drone/%2e%2E/x", "http://drone/x", HostKind::domain, "drone", kNoPort},
      {"http://drone\\a\\b", "http://drone/a/b", HostKind::domain, "drone", kNoPort},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE("input: " + c.input);
    std::optional<Url> url = Url::parse(c.input);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->host_kind(), c.kind);
    EXPECT_EQ(url->hostname(), c.hostname);
    EXPECT_EQ(url->port(), c.port);
  }
}

TEST(Url, RejectedAddresses) {
  const std::string cases[] = {
      "http://192.168.1.300/",  // a number above 255 before the last
      "http://1.2.3.4.5/",      // five numbers
      "http://1.2.3.09/",       // 9 is no octal digit
      "http://4294967296/",     // past 32 bits
      "http://[fe80::1%25eth0]/",
      "http://[::1/",
      "http://fe80::1/",
      "http://10.0.0.7:65536/",
      "http://10.0.0.7:8a/",
      "10.0.0.7:8080",  // no scheme, and no base to resolve against
      "drone.lan",
      "http://",
      "http:///",
      "http://a b/",
  };
  for (const std::string& input : cases) {
    SCOPED_TRACE("input: " + input);
    std::optional<Url> url = Url::parse(input);
    EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
  }
}

struct CredentialsCase {
  std::string input;
  std::string username;
  std::string password;
  bool has_credentials;
  std::string href;
};

TEST(Url, Credentials) {
  const CredentialsCase cases[] = {
      {"http://admin@10.0.0.7/", "admin", "", true, "http://admin@10.0.0.7/"},
      {"http://admin:secret@10.0.0.7/", "admin", "secret", true, "http://admin:secret@10.0.0.7/"},
      {"http://:secret@10.0.0.7/", "", "secret", true, "http://:secret@10.0.0.7/"},
      {"http://admin:@10.0.0.7/", "admin", "", true, "http://admin@10.0.0.7/"},
      {"http://@10.0.0.7/", "", "", false, "http://10.0.0.7/"},
      {"http://:@10.0.0.7/", "", "", false, "http://10.0.0.7/"},
      // Only the last "@" ends the credentials; the first ":" splits them.
      {"http://a b:p@ss:w@10.0.0.7/", "a%20b", "p%40ss%3Aw", true, "http://a%20b:p%40ss%3Aw@10.0.0.7/"},
      {"http://10.0.0.7/@x", "", "", false, "http://10.0.0.7/@x"},
  };
  for (const CredentialsCase& c : cases) {
    SCOPED_TRACE("input: " + c.input);
    std::optional<Url> url = Url::parse(c.input);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->username(), c.username);
    EXPECT_EQ(url->password(), c.password);
    EXPECT_EQ(url->has_credentials(), c.has_credentials);
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->hostname(), "10.0.0.7");
  }
  EXPECT_FALSE(Url::parse("http://admin@/"));
  EXPECT_FALSE(Url::parse("http://admin:secret@"));
}

// Input nobody types on purpose: it fails or is made harmless, never crashes.
TEST(Url, HostileInput) {
  using namespace std::string_literals;
  struct Case {
    std::string input;
    std::string href;  // empty: the parse fails
  };
  const Case cases[] = {
      {"http://10.0.0.7\0.evil/"s, ""},
      {"http://h/a\0b"s, "http://h/a%00b"},
      {"\x01\x02 http://h/ \x1f", "http://h/"},
      {"ht\ttp://h\n.example\r/", "http://h.example/"},
      {"http://h\x01x/", ""},
      {"http://h\x7Fx/", ""},
      {"http://h%00x/", ""},
      {"http://h%0ax/", ""},
      {"http://%ff/", ""},
      {"http://%c3/", ""},
      {"http://a%2fb/", ""},
      {"http://%25/", ""},
      {"http://%zz/", ""},
      {"http://%31%30.0.0.7/", "http://10.0.0.7/"},
      {"http://\xFF/", ""},
      {"http://h/\xFF\xC3", "http://h/%EF%BF%BD%EF%BF%BD"},
      {"http://h:99999999999999999999999/", ""},
      {"http://h:0000000000000000000000080/", "http://h/"},
      {"http://99999999999999999999999/", ""},
      {"http://0x100000000/", ""},
      {"http://[1:2:3:4:5:6:7:8:9]/", ""},
      {"http://[::1::]/", ""},
      {"http://[::ffff:1.2.3.04]/", ""},
      {"http://[::ffff:1.2.3.4.5]/", ""},
      {"http://[[::1]]/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input: " + visible(c.input));
    std::optional<Url> url = Url::parse(c.input);
    if (c.href.empty()) {
      EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
      continue;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href(), c.href);
  }
}

std::string repeat(std::string_view part, std::size_t times) {
  std::string out;
  out.reserve(part.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

TEST(Url, VeryLongInput) {
  constexpr std::size_t kTimes = 100000;
  std::optional<Url> long_name = Url::parse("http://" + repeat("a", kTimes) + "/");
  ASSERT_TRUE(long_name.has_value());
  EXPECT_EQ(long_name->hostname().size(), kTimes);

  std::optional<Url> climbing = Url::parse("http://h/" + repeat("../", kTimes) + "x");
  ASSERT_TRUE(climbing.has_value());
  EXPECT_EQ(climbing->href(), "http://h/x");

  std::optional<Url> at_signs = Url::parse("http://" + repeat("a@", kTimes) + "h/");
  ASSERT_TRUE(at_signs.has_value());
  EXPECT_EQ(at_signs->hostname(), "h");
  EXPECT_EQ(at_signs->username().size(), kTimes + (kTimes - 1) * 3);

  std::optional<Url> long_query = Url::parse("http://h/?" + repeat("\"", kTimes));
  ASSERT_TRUE(long_query.has_value());
  EXPECT_EQ(long_query->query()->size(), kTimes * 3);

  EXPECT_FALSE(Url::parse("http://" + repeat("1.", kTimes) + "1/"));
  EXPECT_FALSE(Url::parse("http://" + repeat("\u00E9", kTimes) + "/"));
  EXPECT_FALSE(Url::parse("http://[" + repeat("1:", kTimes) + "1]/"));
  EXPECT_FALSE(Url::parse("http://h:" + repeat("9", kTimes) + "/"));
}

struct Ipv4Case {
  std::string input;
  std::optional<Ipv4Address> address;
};

TEST(Ipv4, DottedQuadIsStrict) {
  const Ipv4Case cases[] = {
      {"10.0.0.7", 0x0A000007},
      {"0.0.0.0", 0},
      {"255.255.255.255", 0xFFFFFFFF},
      {"010.0.0.7", std::nullopt},
      {"10.0.0.256", std::nullopt},
      {"10.0.0", std::nullopt},
      {"10.0.0.7.", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"0x7f.0.0.1", std::nullopt},
      {"10..0.7", std::nullopt},
      {" 10.0.0.7", std::nullopt},
      {"1000.0.0.7", std::nullopt},
      {"", std::nullopt},
  };
  for (const Ipv4Case& c : cases) {
    SCOPED_TRACE("input: " + c.input);
    EXPECT_EQ(parse_ipv4_dotted_quad(c.input), c.address);
  }
}

TEST(Ipv4, UrlNumberForms) {
  const Ipv4Case cases[] = {
      {"0x7f.1", 0x7F000001},
      {"127.1", 0x7F000001},
      {"0177.0.0.01", 0x7F000001},
      {"0x", 0},
      {"0", 0},
      {"4294967295", 0xFFFFFFFF},
      {"1.2.3.4.", 0x01020304},
      {"1.16777215", 0x01FFFFFF},
      {"4294967296", std::nullopt},
      {"1.16777216", std::nullopt},
      {"256.1", std::nullopt},
      {"1.2.3.4..", std::nullopt},
      {"08", std::nullopt},
      {"0xg", std::nullopt},
      {"1..2", std::nullopt},
      {"", std::nullopt},
  };
  for (const Ipv4Case& c : cases) {
    SCOPED_TRACE("input: " + c.input);
    EXPECT_EQ(parse_ipv4(c.input), c.address);
  }
  EXPECT_EQ(serialize_ipv4(0xC0A80101), "192.168.1.1");
  EXPECT_EQ(serialize_ipv4(0), "0.0.0.0");
}

TEST(Ipv4, EndsInANumber) {
  const std::pair<std::string, bool> cases[] = {
      {"10.0.0.7", true}, {"drone.7", true},     {"drone.0x7", true}, {"drone.0x", true},
      {"drone.09", true}, {"drone.7.", true},    {"drone.lan", false}, {"7.drone", false},
      {"drone.1a", false}, {"drone.", false},    {"", false},          {"drone.7..", false},
  };
  for (const auto& [domain, expected] : cases) {
    SCOPED_TRACE("domain: " + domain);
    EXPECT_EQ(ends_in_a_number(domain), expected);
  }
}

TEST(Ipv6, ParsesAndWritesRfc5952Form) {
  const std::pair<std::string, std::string> cases[] = {
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},  // first of two equal runs
      {"2001:db8:0:0:0:0:2:1", "2001:db8::2:1"},
      {"2001:0db8:0000:0001:0000:0000:0000:0001", "2001:db8:0:1::1"},  // the longer run
      {"1:0:1:0:1:0:1:0", "1:0:1:0:1:0:1:0"},  // single zero pieces stay
      {"0:0:0:0:0:0:0:0", "::"},
      {"::1", "::1"},
      {"1::", "1::"},
      {"FE80::1", "fe80::1"},
      {"::ffff:192.168.0.1", "::ffff:c0a8:1"},
      {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
  };
  for (const auto& [input, text] : cases) {
    SCOPED_TRACE("input: " + input);
    std::optional<Ipv6Address> address = parse_ipv6(input);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(serialize_ipv6(*address), text);
    EXPECT_EQ(parse_ipv6(text), address);
  }
  EXPECT_EQ(parse_ipv6("2001:db8::1"), (Ipv6Address{0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}));
}

TEST(Ipv6, CanonicalTextKeepsOnlyAMappedIpv4Dotted) {
  const std::pair<std::string, std::string> cases[] = {
      {"::FFFF:192.168.0.1", "::ffff:192.168.0.1"},
      {"::ffff:c0a8:1", "::ffff:192.168.0.1"},
      {"::ffff:0:0", "::ffff:0.0.0.0"},
      {"::1.2.3.4", "::102:304"},  // IPv4-compatible: no longer a dotted form
      {"0:0:0:0:1:ffff:102:304", "::1:ffff:102:304"},
      {"FD00:0::7", "fd00::7"},
      {"::", "::"},
  };
  for (const auto& [input, text] : cases) {
    SCOPED_TRACE("input: " + input);
    std::optional<Ipv6Address> address = parse_ipv6(input);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(canonical_ipv6_text(*address), text);
    EXPECT_EQ(parse_ipv6(text), address);
  }
}

TEST(Ipv6, RejectsMalformedText) {
  const std::string cases[] = {
      "",           ":",          ":1",        "1:",          "1::2::3",     "12345::",
      "1:2:3:4:5:6:7",            "1:2:3:4:5:6:7:8:9",        "::1:2:3:4:5:6:7:8",
      "fe80::1%eth0",             "[::1]",     "::g",         "1:2:3:4:5:6:7:1.2.3.4",
      "::1.2.3",    "::1.2.3.4.", "::01.2.3.4", "::1.2.3.256", "::.1.2.3",   "1.2.3.4",
  };
  for (const std::string& input : cases) {
    SCOPED_TRACE("input: " + input);
    EXPECT_FALSE(parse_ipv6(input).has_value());
  }
}

TEST(Host, ClassifiesABareHost) {
  struct Case {
    std::string input;
    bool opaque;
    std::optional<HostKind> kind;  // none: the host fails
    std::string text;
  };
  const Case cases[] = {
      {"10.0.0.7", false, HostKind::ipv4, "10.0.0.7"},
      {"0x0A.7", false, HostKind::ipv4, "10.0.0.7"},
      {"[fe80::1]", false, HostKind::ipv6, "[fe80::1]"},
      {"Drone-7.LAN.", false, HostKind::domain, "drone-7.lan."},
      {"dr_one", false, HostKind::domain, "dr_one"},
      {"fe80::1", false, std::nullopt, ""},  // IPv6 only in brackets
      {"[fe80::1", false, std::nullopt, ""},
      {"", false, std::nullopt, ""},
      {"a b", false, std::nullopt, ""},
      {"drone.09", false, std::nullopt, ""},
      {"a%20b", true, HostKind::opaque, "a%20b"},
      {"\u00E9", true, HostKind::opaque, "%C3%A9"},
      {"", true, HostKind::empty, ""},
      {"a b", true, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input: " + c.input + (c.opaque ? " (opaque)" : ""));
    std::optional<Host> host = parse_host(c.input, c.opaque);
    if (!c.kind) {
      EXPECT_FALSE(host.has_value()) << "parsed as " << host->serialize();
      continue;
    }
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ(host->kind, *c.kind);
    EXPECT_EQ(host->serialize(), c.text);
  }
}

TEST(PercentEncoding, SetsAndDecoding) {
  struct Case {
    std::string text;
    PercentEncodeSet set;
    std::string encoded;
  };
  const std::vector<Case> cases = {
      {"a b/c?d=e&f", PercentEncodeSet::component, "a%20b%2Fc%3Fd%3De%26f"},
      {"a b/c?d", PercentEncodeSet::path, "a%20b/c%3Fd"},
      {"'#", PercentEncodeSet::query, "'%23"},
      {"'#", PercentEncodeSet::special_query, "%27%23"},
      {"\u00E9\x7F", PercentEncodeSet::c0_control, "%C3%A9%7F"},
      // One segment: what would split it or read as an escape is encoded too.
      {"Wide 1/2\\x%41 \u00FC", PercentEncodeSet::path_segment, "Wide%201%2F2%5Cx%2541%20%C3%BC"},
      {"a~b:c-d_e.f", PercentEncodeSet::query_value, "a%7Eb:c-d_e.f"},
      {"kvvu", PercentEncodeSet::all_but_unreserved, "kvvu"},
      {"AZaz09-._~", PercentEncodeSet::all_but_unreserved, "AZaz09-._~"},
      {"a b&c=d/e?f#g+h%i:", PercentEncodeSet::all_but_unreserved, "a%20b%26c%3Dd%2Fe%3Ff%23g%2Bh%25i%3A"},
      {"\u00E9\n!*'()", PercentEncodeSet::all_but_unreserved, "%C3%A9%0A%21%2A%27%28%29"},
      {std::string("\0\xff", 2), PercentEncodeSet::all_but_unreserved, "%00%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.text, c.set), c.encoded) << c.text;
  EXPECT_EQ(percent_decode("%41%2f%zz%4%"), "A/%zz%4%");
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
}

}  // namespace
}  // namespace vuvi
