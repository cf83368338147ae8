/*
 * Checks the memory of routes to drones: its JSON file format, loading with an age limit, which
 * sightings are remembered and when they are written to disk. Routes live in one process-wide
 * memory that remember_routes updates and saves, and load_routes fills from the file. The fixture
 * therefore resets both the memory and the file location around each test. Time is passed in as
 * seconds, so the limits of 30 days and 300 s are tested to the second; only the start-up test
 * uses the real clock.
 */
#include "discovery/route_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace vuvi {
namespace {

namespace fs = std::filesystem;

// Expected file texts contain this number as 1700000000, so changing it here means changing them
// too.
constexpr std::uint64_t kNow = 1'700'000'000;
constexpr std::uint64_t kDay = 86'400;
const std::string kKeyA = "0123456789abcdef0123456789abcdef";
const std::string kKeyB = "fedcba9876543210fedcba9876543210";

// value() throws on text that is no dotted quad, so a mistyped address in a test fails loudly
// instead of becoming some other address.
Ipv4Address ip(std::string_view text) { return parse_ipv4_dotted_quad(text).value(); }

Cidr cidr(std::string_view base, std::uint8_t prefix) { return {ip(base), prefix}; }

KnownRoute known(std::string_view address, Cidr subnet, const std::string& hkey, std::uint64_t last_seen) {
  return {ip(address), subnet, hkey, last_seen};
}

// The drone is online even when `reachable` is false; that flag goes to each of its routes, which
// lets a test vary the route alone.
DiscoveredDrone drone(const std::string& hkey, std::vector<std::string> addresses, bool reachable = true) {
  DiscoveredDrone result;
  result.hkey = hkey;
  result.online = true;
  for (auto& address : addresses) {
    result.routes.push_back({std::move(address), 12, reachable, "", Medium::unknown});
  }
  return result;
}

std::vector<KnownRoute> known_routes() { return discovery_memory().known_routes(); }

void set_known_routes(std::vector<KnownRoute> routes) { discovery_memory().set_known_routes(std::move(routes)); }

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_text(const fs::path& path, std::string_view text) {
  // Creates the missing parents first, as the fixture makes only a path and no directories. The
  // temporary stream closes at the end of its statement, so the text is on disk on return.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Each test gets its own data directory and starts with no known routes.
class RouteMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("vuvi-routes-" + std::to_string(random()));
    // The part below "data" is the layout that start-up expects under XDG_DATA_HOME, which the
    // last test relies on. Nothing is created yet: some tests check that saving makes the
    // directories, or that they stay absent.
    file_ = dir_ / "data" / "com.kalveron.vuvi" / "discovery-routes.json";
    set_routes_file(file_);
    set_known_routes({});
  }
  void TearDown() override {
    // The location is cleared before the directory goes, so nothing that runs later can write into
    // it again.
    set_routes_file(std::nullopt);
    set_known_routes({});
    fs::remove_all(dir_);
  }

  // Whether a call saved: the file is removed first and must come back.
  bool saves(const std::vector<DiscoveredDrone>& drones, const std::vector<Cidr>& learned, std::uint64_t now) {
    // Removing a missing file is no error, so this also works for the first save of a test. After
    // a call that did not save, no file is left on disk.
    fs::remove(file_);
    remember_routes(drones, learned, now);
    return fs::exists(file_);
  }

  // The routes in the saved file; a missing or undecodable file fails the test.
  std::vector<KnownRoute> saved_routes() const {
    auto text = read_text(file_);
    if (!text) {
      ADD_FAILURE() << "no routes file";
      // ADD_FAILURE records the failure without ending the test, so an empty list is returned and
      // the caller's comparison can go on.
      return {};
    }
    auto routes = decode_routes_file(*text);
    if (!routes) ADD_FAILURE() << "routes file does not decode:\n" << *text;
    return routes.value_or(std::vector<KnownRoute>{});
  }

  std::vector<std::string> directory_listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file_.parent_path())) names.push_back(entry.path().filename());
    // Directory iteration has no fixed order. Comparing the whole listing also reveals a temporary
    // file left behind by a save.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  fs::path file_;
};

// --- the file format --------------------------------------------------------

const std::string kGoodRoute =
    R"({"address":"192.168.44.17","subnet":{"base":"192.168.44.0","prefix":23},"hkey":"0123456789abcdef0123456789abcdef","last_seen":1700000000})";

// `route` may be several elements already joined with commas, as the tests with two routes pass
// it.
std::string with_route(const std::string& route) { return R"({"routes":[)" + route + "]}"; }

// The good route with one member's value replaced; `value` empty drops it.
std::string route_with(const std::string& member, const std::string& value) {
  // The map writes the members in alphabetical order. For example, route_with("hkey", "5") gives
  // address, then "hkey":5, then last_seen and subnet, with the other values still good, so a
  // rejection can only come from the changed member.
  std::map<std::string, std::string> members = {
      {"address", R"("192.168.44.17")"},
      {"subnet", R"({"base":"192.168.44.0","prefix":23})"},
      {"hkey", R"("0123456789abcdef0123456789abcdef")"},
      {"last_seen", "1700000000"},
  };
  members[member] = value;
  std::string text = "{";
  for (const auto& [name, json] : members) {
    if (json.empty()) continue;
    // A length above 1 means that a member already follows the opening brace; this keeps commas
    // right when the first member is dropped.
    if (text.size() > 1) text += ",";
    text += "\"" + name + "\":" + json;
  }
  return with_route(text + "}");
}

TEST(RoutesFile, DecodesGoodFilesInAnyShape) {
  const KnownRoute good = known("192.168.44.17", cidr("192.168.44.0", 23), kKeyA, kNow);
  struct Case {
    std::string name, text;
    std::vector<KnownRoute> expected;
  };
  // Decoding checks form, not sense: prefix 255 fits in eight bits and is read, although an IPv4
  // prefix ends at 32, and an empty key is accepted. last_seen spans all 64 bits, up to
  // 18446744073709551615. Two routes with one address are no damage; the first wins.
  const std::vector<Case> cases = {
      {"plain", with_route(kGoodRoute), {good}},
      {"empty list", R"({"routes":[]})", {}},
      {"white space around", " \n\t" + with_route(kGoodRoute) + "\n  ", {good}},
      {"members in another order",
       R"({"routes":[{"last_seen":1700000000,"hkey":"0123456789abcdef0123456789abcdef","subnet":{"prefix":23,"base":"192.168.44.0"},"address":"192.168.44.17"}]})",
       {good}},
      {"unknown members at every level",
       R"({"version":2,"routes":[{"note":{"deep":[1,{"x":null}]},"address":"192.168.44.17","subnet":{"base":"192.168.44.0","mask":"255.255.254.0","prefix":23},"hkey":"0123456789abcdef0123456789abcdef","last_seen":1700000000,"extra":[]}],"z":"end"})",
       {good}},
      {"prefix up to 255 is read", route_with("subnet", R"({"base":"10.0.0.0","prefix":255})"),
       {known("192.168.44.17", cidr("10.0.0.0", 255), kKeyA, kNow)}},
      {"last_seen 0", route_with("last_seen", "0"), {known("192.168.44.17", cidr("192.168.44.0", 23), kKeyA, 0)}},
      {"largest last_seen", route_with("last_seen", "18446744073709551615"),
       {known("192.168.44.17", cidr("192.168.44.0", 23), kKeyA, 18446744073709551615ull)}},
      {"any text as key", route_with("hkey", R"("")"), {known("192.168.44.17", cidr("192.168.44.0", 23), "", kNow)}},
      {"a repeated address keeps the first",
       with_route(kGoodRoute + "," +
                  R"({"address":"192.168.44.17","subnet":{"base":"10.0.0.0","prefix":8},"hkey":"x","last_seen":5})"),
       {good}},
  };
  for (const auto& c : cases) {
    auto decoded = decode_routes_file(c.text);
    // ASSERT, not EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(decoded.has_value()) << c.name;
    EXPECT_EQ(*decoded, c.expected) << c.name;
  }
}

TEST(RoutesFile, RejectsDamagedOrHostileFilesWhole) {
  const std::string good = with_route(kGoodRoute);
  const std::string two = with_route(kGoodRoute + "," + kGoodRoute);
  struct Case {
    std::string name, text;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"not JSON", "routes: []"},
      {"truncated", good.substr(0, good.size() - 3)},
      {"cut inside a string", good.substr(0, 30)},
      {"trailing text", good + " x"},
      {"two documents", good + good},
      {"top level array", "[" + kGoodRoute + "]"},
      {"top level null", "null"},
      {"routes missing", R"({"route":[]})"},
      {"routes not an array", R"({"routes":{}})"},
      {"routes null", R"({"routes":null})"},
      {"routes repeated", R"({"routes":[],"routes":[]})"},
      {"unknown member repeated", R"({"routes":[],"x":1,"x":1})"},
      {"element not an object", R"({"routes":["192.168.44.17"]})"},
      {"one bad element spoils the rest", with_route(kGoodRoute + ",{}")},
      {"address missing", route_with("address", "")},
      {"subnet missing", route_with("subnet", "")},
      {"hkey missing", route_with("hkey", "")},
      {"last_seen missing", route_with("last_seen", "")},
      {"base missing", route_with("subnet", R"({"prefix":23})")},
      {"prefix missing", route_with("subnet", R"({"base":"192.168.44.0"})")},
      {"member repeated in a route", with_route(kGoodRoute.substr(0, kGoodRoute.size() - 1) + R"(,"hkey":"x"})")},
      {"member repeated in a subnet", route_with("subnet", R"({"base":"10.0.0.0","prefix":8,"prefix":8})")},
      {"address as number", route_with("address", "3232246801")},
      {"address not a dotted quad", route_with("address", R"("192.168.44")")},
      {"address with leading zero", route_with("address", R"("192.168.44.017")")},
      {"address with an octet over 255", route_with("address", R"("192.168.44.256")")},
      {"address with a port", route_with("address", R"("192.168.44.17:5050")")},
      {"subnet as text", route_with("subnet", R"("192.168.44.0/23")")},
      {"base not an address", route_with("subnet", R"({"base":"lan","prefix":23})")},
      {"prefix as text", route_with("subnet", R"({"base":"192.168.44.0","prefix":"23"})")},
      {"prefix fractional", route_with("subnet", R"({"base":"192.168.44.0","prefix":23.5})")},
      {"prefix written as float", route_with("subnet", R"({"base":"192.168.44.0","prefix":23.0})")},
      {"prefix 256", route_with("subnet", R"({"base":"192.168.44.0","prefix":256})")},
      {"prefix negative", route_with("subnet", R"({"base":"192.168.44.0","prefix":-1})")},
      {"prefix huge", route_with("subnet", R"({"base":"192.168.44.0","prefix":99999999999999999999999})")},
      {"hkey as number", route_with("hkey", "5")},
      {"hkey null", route_with("hkey", "null")},
      {"hkey as array", route_with("hkey", R"(["0123456789abcdef0123456789abcdef"])")},
      {"last_seen as text", route_with("last_seen", R"("1700000000")")},
      {"last_seen boolean", route_with("last_seen", "true")},
      {"last_seen fractional", route_with("last_seen", "1700000000.5")},
      {"last_seen with exponent", route_with("last_seen", "17e8")},
      {"last_seen negative", route_with("last_seen", "-1")},
      {"last_seen past 64 bits", route_with("last_seen", "18446744073709551616")},
      {"last_seen enormous", route_with("last_seen", "1e400")},
      {"nesting bomb", std::string(100000, '[')},
      {"invalid UTF-8 in a key", route_with("hkey", "\"\xff\xfe\"")},
      {"second copy truncated", two.substr(0, two.size() - 2)},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_routes_file(c.text).has_value()) << c.name;
}

TEST(RoutesFile, PrettyLayout) {
  // An empty list stays on one line, and the text ends without a newline.
  EXPECT_EQ(encode_routes_file({}), "{\n  \"routes\": []\n}");

  const std::vector<KnownRoute> routes = {
      known("192.168.44.17", cidr("192.168.44.0", 23), kKeyA, kNow),
      known("100.72.1.9", cidr("100.72.1.0", 24), kKeyB, 0),
  };
  const std::string expected = R"({
  "routes": [
    {
      "address": "192.168.44.17",
      "subnet": {
        "base": "192.168.44.0",
        "prefix": 23
      },
      "hkey": "0123456789abcdef0123456789abcdef",
      "last_seen": 1700000000
    },
    {
      "address": "100.72.1.9",
      "subnet": {
        "base": "100.72.1.0",
        "prefix": 24
      },
      "hkey": "fedcba9876543210fedcba9876543210",
      "last_seen": 0
    }
  ]
})";
  EXPECT_EQ(encode_routes_file(routes), expected);
  // The layout is also read back, so writer and reader cannot drift apart unnoticed.
  EXPECT_EQ(decode_routes_file(expected), routes);
}

TEST(RoutesFile, KeysWithQuotesAndControlsRoundTrip) {
  // A quote, a backslash, a newline and a control byte have to be escaped in JSON, while é is more
  // than one byte in UTF-8; the key must come back unchanged.
  const std::vector<KnownRoute> routes = {known("10.0.0.1", cidr("10.0.0.0", 24), "a\"b\\c\n\x01é", kNow)};
  EXPECT_EQ(decode_routes_file(encode_routes_file(routes)), routes);
}

// --- load_routes ------------------------------------------------------------

TEST_F(RouteMemory, LoadDropsRoutesPastTheAgeLimitInOrder) {
  const Cidr net = cidr("10.9.0.0", 24);
  // The limit is 30 x 86400 = 2592000 s, and an age of exactly that is already too old. A time in
  // the future counts as fresh, so a clock set back does not wipe the memory; with unsigned times
  // a plain subtraction would wrap to a huge age.
  write_text(file_, encode_routes_file({
                        known("10.9.0.1", net, kKeyA, kNow - 31 * kDay),
                        known("10.9.0.2", net, kKeyA, kNow - 2'591'999),  // 30 days less a second: kept
                        known("10.9.0.3", net, kKeyB, kNow - 2'592'000),  // 30 days: dropped
                        known("10.9.0.4", net, kKeyB, kNow),
                        known("10.9.0.5", net, kKeyB, kNow + 3600),  // clock moved back: kept
                        known("10.9.0.6", net, kKeyB, 0),
                    }));
  load_routes(kNow);
  EXPECT_EQ(known_routes(), (std::vector<KnownRoute>{
                                known("10.9.0.2", net, kKeyA, kNow - 2'591'999),
                                known("10.9.0.4", net, kKeyB, kNow),
                                known("10.9.0.5", net, kKeyB, kNow + 3600),
                            }));
}

TEST_F(RouteMemory, LoadWithoutUsableFileLeavesNoRoutes) {
  struct Case {
    std::string name;
    std::function<void()> prepare;
  };
  const std::vector<Case> cases = {
      {"missing file", [] {}},
      {"hostile file", [this] { write_text(file_, with_route(kGoodRoute) + "garbage"); }},
      {"route without hkey", [this] { write_text(file_, route_with("hkey", "")); }},
      {"file is a directory", [this] { fs::create_directories(file_); }},
      {"no location", [] { set_routes_file(std::nullopt); }},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    set_routes_file(file_);
    // A route is put in memory first, so that an empty result proves that load_routes cleared it
    // and did not just leave the memory alone. The location is set again for each case because a
    // case may unset it.
    set_known_routes({known("10.9.0.1", cidr("10.9.0.0", 24), kKeyA, kNow)});
    c.prepare();
    load_routes(kNow);
    EXPECT_TRUE(known_routes().empty()) << c.name;
  }
}

TEST_F(RouteMemory, DamagedFileIsRewrittenOnTheNextChange) {
  // This is valid JSON, but `routes` is an object instead of an array, so the file counts as
  // unusable.
  const std::string damaged = R"({"routes":{"address":"10.0.0.1"}})";
  write_text(file_, damaged);
  load_routes(kNow);
  EXPECT_EQ(read_text(file_), damaged);  // loading alone never writes

  remember_routes({drone(kKeyA, {"10.0.0.7"})}, {}, kNow);
  EXPECT_EQ(saved_routes(), (std::vector<KnownRoute>{known("10.0.0.7", cidr("10.0.0.0", 24), kKeyA, kNow)}));
}

TEST_F(RouteMemory, RoutesSurviveARestart) {
  remember_routes({drone(kKeyA, {"10.0.0.7", "192.168.1.20"}), drone(kKeyB, {"100.72.1.9"})}, {}, kNow);
  const auto before = known_routes();
  ASSERT_EQ(before.size(), 3u);
  // Clearing the memory stands in for the end of the process. Loading a day later is within the
  // age limit and must keep the saved times, not refresh them.
  set_known_routes({});
  load_routes(kNow + kDay);
  EXPECT_EQ(known_routes(), before);
}

// --- remember_routes --------------------------------------------------------

TEST_F(RouteMemory, WhichRoutesAreRememberedAndUnderWhichNetwork) {
  struct Case {
    std::string address;
    bool reachable;
    std::vector<Cidr> learned;
    std::optional<Cidr> subnet;  // nothing: not remembered
  };
  const std::vector<Case> cases = {
      {"192.168.44.17", true, {cidr("192.168.44.0", 23)}, cidr("192.168.44.0", 23)},
      {"192.168.44.17", true, {}, cidr("192.168.44.0", 24)},
      {"192.168.44.17", true, {cidr("10.0.0.0", 8)}, cidr("192.168.44.0", 24)},
      {"192.168.44.17",
       true,
       {cidr("10.0.0.0", 8), cidr("192.168.0.0", 16), cidr("192.168.44.0", 23)},
       cidr("192.168.0.0", 16)},  // the first learned network that contains it
      {"100.72.1.9", true, {}, cidr("100.72.1.0", 24)},
      {"100.127.255.254", true, {}, cidr("100.127.255.0", 24)},
      {"10.250.3.4", true, {}, cidr("10.250.3.0", 24)},
      {"172.31.0.9", true, {}, cidr("172.31.0.0", 24)},
      {"169.254.7.7", true, {}, cidr("169.254.7.0", 24)},
      {"8.8.4.4", true, {cidr("8.8.4.0", 24)}, std::nullopt},  // public
      {"100.128.0.1", true, {}, std::nullopt},                 // just past 100.64.0.0/10
      {"172.32.0.1", true, {}, std::nullopt},
      {"192.168.44.17", false, {}, std::nullopt},  // not reachable
      {"fe80::1", true, {}, std::nullopt},
      {"drone-7.lan", true, {}, std::nullopt},
      {"", true, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    set_known_routes({});
    bool saved = saves({drone(kKeyA, {c.address}, c.reachable)}, c.learned, kNow);
    std::vector<KnownRoute> expected;
    if (c.subnet) expected.push_back({ip(c.address), *c.subnet, kKeyA, kNow});
    EXPECT_EQ(known_routes(), expected) << c.address;
    EXPECT_EQ(saved, c.subnet.has_value()) << c.address;
    if (saved) {
      EXPECT_EQ(saved_routes(), expected) << c.address;
    }
  }
}

TEST_F(RouteMemory, NewAddressesAreAppendedInTheOrderFirstSeen) {
  remember_routes({drone(kKeyB, {"10.0.0.9", "8.8.8.8", "10.0.0.3"})}, {}, kNow);
  remember_routes({drone(kKeyA, {"10.0.0.1"}), drone(kKeyB, {"10.0.0.9"})}, {}, kNow + 1);
  const Cidr net = cidr("10.0.0.0", 24);
  const std::vector<KnownRoute> expected = {
      known("10.0.0.9", net, kKeyB, kNow + 1),
      known("10.0.0.3", net, kKeyB, kNow),
      known("10.0.0.1", net, kKeyA, kNow + 1),
  };
  EXPECT_EQ(known_routes(), expected);
  EXPECT_EQ(saved_routes(), expected);
}

TEST_F(RouteMemory, AnAddressIsHandedOverToTheDroneNowAnsweringThere) {
  remember_routes({drone(kKeyA, {"10.0.0.1", "10.0.0.2", "10.0.0.3"})}, {}, kNow);
  // Only 10 s have passed, too few for a new time alone to be saved, so it is the change of key
  // that causes the write.
  EXPECT_TRUE(saves({drone(kKeyB, {"10.0.0.2"})}, {}, kNow + 10));
  const Cidr net = cidr("10.0.0.0", 24);
  const std::vector<KnownRoute> expected = {
      known("10.0.0.1", net, kKeyA, kNow),
      known("10.0.0.2", net, kKeyB, kNow + 10),  // replaced in place
      known("10.0.0.3", net, kKeyA, kNow),
  };
  EXPECT_EQ(known_routes(), expected);
  EXPECT_EQ(saved_routes(), expected);

  // Two drones at one address in one call: the later one holds it.
  remember_routes({drone(kKeyA, {"10.0.0.2"}), drone(kKeyB, {"10.0.0.2"})}, {}, kNow + 20);
  // The address keeps its place, index 1, through every change of drone.
  EXPECT_EQ(known_routes()[1].hkey, kKeyB);
}

TEST_F(RouteMemory, ANewNetworkForAnAddressSaves) {
  remember_routes({drone(kKeyA, {"192.168.44.17"})}, {}, kNow);
  EXPECT_TRUE(saves({drone(kKeyA, {"192.168.44.17"})}, {cidr("192.168.44.0", 23)}, kNow + 10));
  EXPECT_EQ(saved_routes(),
            (std::vector<KnownRoute>{known("192.168.44.17", cidr("192.168.44.0", 23), kKeyA, kNow + 10)}));
}

TEST_F(RouteMemory, SightingsRefreshTheMemoryButSaveOnlyAfterAGap) {
  const auto sighting = std::vector<DiscoveredDrone>{drone(kKeyA, {"10.0.0.7"})};
  EXPECT_TRUE(saves(sighting, {}, kNow));
  // The same drone, address and network 10 s later is no news for the disk, which spares a write
  // on every sweep.
  EXPECT_FALSE(saves(sighting, {}, kNow + 10));
  EXPECT_EQ(known_routes()[0].last_seen, kNow + 10);  // the memory still moves on

  // Five minutes without sightings: the new time is worth saving.
  EXPECT_TRUE(saves(sighting, {}, kNow + 10 + 300));
  EXPECT_EQ(saved_routes()[0].last_seen, kNow + 310);

  // The boundary: a gap of 299 s is not enough, 300 s is.
  EXPECT_FALSE(saves(sighting, {}, kNow + 310 + 299));
  // The unsaved call before still moved the memory to kNow + 609, so this one comes exactly 300 s
  // after the last sighting.
  EXPECT_TRUE(saves(sighting, {}, kNow + 609 + 300));

  // A clock that went back changes nothing on disk either.
  EXPECT_FALSE(saves(sighting, {}, kNow));
}

TEST_F(RouteMemory, OldRoutesAreDroppedAndTheDropIsSaved) {
  const Cidr net = cidr("10.0.0.0", 24);
  set_known_routes({known("10.0.0.1", net, kKeyA, kNow), known("10.0.0.2", net, kKeyB, kNow + kDay)});

  // Even a call without drones checks ages. The older route is one second short of 30 days, so
  // nothing changes and nothing is written.
  EXPECT_FALSE(saves({}, {}, kNow + 2'591'999));
  EXPECT_EQ(known_routes().size(), 2u);

  // The first route is now exactly 30 days old and goes; the second, seen a day later, is 29 days
  // old and stays.
  EXPECT_TRUE(saves({}, {}, kNow + 2'592'000));
  EXPECT_EQ(known_routes(), (std::vector<KnownRoute>{known("10.0.0.2", net, kKeyB, kNow + kDay)}));
  EXPECT_EQ(saved_routes(), known_routes());

  // A route seen again just before its 30 days are up lives on.
  remember_routes({drone(kKeyB, {"10.0.0.2"})}, {}, kNow + kDay + 2'591'999);
  // Counted from the new sighting the route is one second old; from the earlier one it would have
  // reached 30 days and been dropped.
  EXPECT_FALSE(saves({}, {}, kNow + kDay + 2'592'000));
  ASSERT_EQ(known_routes().size(), 1u);

  // The age is now 2 x 2592000 - 2591999 = 2592001 s, so the last route goes too. The file is
  // written with an empty list, not deleted; otherwise a restart would have nothing to tell it
  // apart from a lost file.
  EXPECT_TRUE(saves({}, {}, kNow + kDay + 2 * 2'592'000));
  EXPECT_EQ(read_text(file_), "{\n  \"routes\": []\n}");
}

TEST_F(RouteMemory, WithoutALocationNothingIsSaved) {
  set_routes_file(std::nullopt);
  remember_routes({drone(kKeyA, {"10.0.0.7"})}, {}, kNow);
  // Without a file location the memory still works for the running process, and no directory is
  // made.
  EXPECT_EQ(known_routes().size(), 1u);
  EXPECT_FALSE(fs::exists(dir_));
}

// --- saving -----------------------------------------------------------------

TEST_F(RouteMemory, SavedFileHasTheExactLayout) {
  remember_routes({drone(kKeyA, {"192.168.44.17", "203.0.113.5"}), drone(kKeyB, {"100.72.1.9"})},
                  {cidr("192.168.44.0", 23)}, kNow);
  EXPECT_EQ(read_text(file_), R"({
  "routes": [
    {
      "address": "192.168.44.17",
      "subnet": {
        "base": "192.168.44.0",
        "prefix": 23
      },
      "hkey": "0123456789abcdef0123456789abcdef",
      "last_seen": 1700000000
    },
    {
      "address": "100.72.1.9",
      "subnet": {
        "base": "100.72.1.0",
        "prefix": 24
      },
      "hkey": "fedcba9876543210fedcba9876543210",
      "last_seen": 1700000000
    }
  ]
})");
  // Missing parent directories were made; only the file itself is left.
  EXPECT_EQ(directory_listing(), std::vector<std::string>{"discovery-routes.json"});
}

TEST_F(RouteMemory, AFailedSaveKeepsTheOldFileAndTriesAgainOnTheNextChange) {
  const Cidr net = cidr("10.0.0.0", 24);
  remember_routes({drone(kKeyA, {"10.0.0.1"})}, {}, kNow);
  const auto old_text = read_text(file_);
  ASSERT_TRUE(old_text);

  // The temporary file cannot be written: the target keeps its old content.
  const fs::path temporary = file_.parent_path() / "discovery-routes.json.tmp";
  // A directory under the temporary file's name makes opening it for writing fail even for root,
  // whom file permissions would not stop.
  fs::create_directory(temporary);
  remember_routes({drone(kKeyA, {"10.0.0.2"})}, {}, kNow + 1);
  EXPECT_EQ(read_text(file_), old_text);
  // A failed save does not undo the update in memory, which is what lets a later save catch up.
  EXPECT_EQ(known_routes().size(), 2u);

  fs::remove(temporary);
  remember_routes({drone(kKeyA, {"10.0.0.3"})}, {}, kNow + 2);
  EXPECT_EQ(saved_routes(), (std::vector<KnownRoute>{known("10.0.0.1", net, kKeyA, kNow),
                                                     known("10.0.0.2", net, kKeyA, kNow + 1),
                                                     known("10.0.0.3", net, kKeyA, kNow + 2)}));
  EXPECT_EQ(directory_listing(), std::vector<std::string>{"discovery-routes.json"});
}

TEST_F(RouteMemory, AFailedRenameLeavesNoTemporaryFile) {
  // Writing the temporary file succeeds here, but a file cannot be renamed over a directory, so
  // this reaches the failure after the one in the previous test.
  fs::create_directories(file_ / "occupied");  // the target is a non-empty directory
  remember_routes({drone(kKeyA, {"10.0.0.1"})}, {}, kNow);
  // The single name is the blocking directory itself; a temporary file not cleaned up would be
  // listed beside it.
  EXPECT_EQ(directory_listing(), std::vector<std::string>{"discovery-routes.json"});
  EXPECT_TRUE(fs::is_directory(file_));
  EXPECT_EQ(known_routes().size(), 1u);
}

TEST_F(RouteMemory, ConcurrentCallsLeaveTheNewestCompleteFile) {
  constexpr int kThreads = 6;
  constexpr int kCallsEach = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kCallsEach; ++i) {
        // Every call brings a new address, and shares one with the others, so
        // every call saves and the shared route keeps changing hands.
        std::string own = "10.1." + std::to_string(t) + "." + std::to_string(i + 1);
        // Each thread signs with its own letter, 32 times over: thread 0 with "aaa...", thread 5
        // with "fff...".
        std::string key(32, static_cast<char>('a' + t));
        remember_routes({drone(key, {own, "10.1.200.1"})}, {}, kNow + static_cast<std::uint64_t>(i));
      }
    });
  }
  // All threads must be done before the memory and the file are compared, or a save still under
  // way could make them differ.
  for (auto& thread : threads) thread.join();

  const auto routes = known_routes();
  // 6 x 20 own addresses and the shared one make 121. The threads use 10.1.0 to 10.1.5, so none of
  // them collides with 10.1.200.1.
  EXPECT_EQ(routes.size(), static_cast<std::size_t>(kThreads * kCallsEach + 1));
  // The file holds the last state the memory reached, complete.
  EXPECT_EQ(saved_routes(), routes);
  EXPECT_EQ(directory_listing(), std::vector<std::string>{"discovery-routes.json"});
}

TEST_F(RouteMemory, StartUpTakesTheFileInTheDataDirectory) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied before the variable changes, because setenv may invalidate the pointer from getenv.
  // Unset and empty are kept apart for the restore at the end.
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  // SetUp has already chosen this very file; clearing it makes the later check prove that start-up
  // set the location itself.
  set_routes_file(std::nullopt);

  // open_default_route_memory takes no time argument, so the route must be recent by the real
  // clock; one seen at kNow would be past the age limit and dropped.
  const std::uint64_t now = unix_now_s();
  const std::vector<KnownRoute> routes = {known("10.0.0.7", cidr("10.0.0.0", 24), kKeyA, now - kDay)};
  write_text(file_, encode_routes_file(routes));
  EXPECT_EQ(default_routes_file(), file_);
  open_default_route_memory();
  EXPECT_EQ(routes_file(), file_);
  EXPECT_EQ(known_routes(), routes);

  // The environment outlives the test, so the variable gets its old value back, or is removed if
  // it was not set before.
  if (previous) {
    ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace vuvi
