// Readers of drone answers and of the routes file cost what their input's
// size costs. An answer shaped against a container (a very wide object, a
// long list of objects, a listing of thousands of networks) must take about
// as long as a plain answer of the same size read by the same reader. Both
// are timed in the same run, so a slow or busy machine slows both alike; no
// time is asserted on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/ifconfig_listing.hpp"
#include "discovery/route_memory.hpp"
#include "install/install_devices.hpp"
#include "modules/module_probe.hpp"
#include "net/camera_choice.hpp"
#include "ops/pub_status.hpp"
#include "ops/sd_lock.hpp"
#include "settings/settings_schema.hpp"
#include "telemetry/cpu_json.hpp"
#include "telemetry/password_state.hpp"
#include "vuvi/error.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {
namespace {

using Clock = std::chrono::steady_clock;
using Reader = std::function<void(std::string_view)>;

// A shaped input may cost this many times the plain one (and a little more,
// for timer noise on tiny inputs). A quadratic reader is far past it: at the
// sizes below it costs hundreds of times the plain input.
constexpr double kMostTimesPlain = 10;
constexpr Clock::duration kNoise = std::chrono::milliseconds(20);
constexpr int kRuns = 3;

Clock::duration fastest_of(const Reader& read, std::string_view text,
                           Clock::duration enough = Clock::duration::zero()) {
  Clock::duration best = Clock::duration::max();
  for (int run = 0; run < kRuns; ++run) {
    auto started = Clock::now();
    read(text);
    best = std::min(best, Clock::now() - started);
    if (best < enough) break;  // already within bounds: no need to look closer
  }
  return best;
}

// Expects `shaped` to cost no more than a plain input's cost times the bound.
void expect_linear(const std::string& what, const Reader& read, std::string_view shaped, std::string_view plain,
                   double most_times_plain = kMostTimesPlain) {
  auto plain_cost = fastest_of(read, plain);
  auto bound = std::chrono::duration_cast<Clock::duration>(plain_cost * most_times_plain) + kNoise;
  auto shaped_cost = fastest_of(read, shaped, bound);
  using ms = std::chrono::duration<double, std::milli>;
  EXPECT_LT(shaped_cost, bound) << what << ": " << ms(shaped_cost).count() << " ms against "
                                << ms(plain_cost).count() << " ms for a plain input of " << plain.size()
                                << " bytes";
}

constexpr int kMembers = 20000;

// {"0":0,"1":0,...}
std::string wide_object(int members) {
  std::string text = "{";
  for (int i = 0; i < members; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
  return text + "}";
}

// The same tokens in a list: ["0",0,"1",0,...]
std::string flat_list(int members) {
  std::string text = "[";
  for (int i = 0; i < members; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\",0";
  return text + "]";
}

std::string repeated(std::string_view item, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ',';
    text += item;
  }
  return text;
}

template <typename T>
void ignore(T&&) {}

// Every reader of a JSON drone answer, and the routes file's.
const std::vector<std::pair<std::string, Reader>>& json_readers() {
  static const std::vector<std::pair<std::string, Reader>> readers = {
      {"strict JSON",
       [](std::string_view t) {
         try {
           ignore(parse_strict_json(t));
         } catch (const Error&) {
         }
       }},
      {"/pubaddr/status", [](std::string_view t) { ignore(pub_status_from_body(t)); }},
      {"/devices", [](std::string_view t) { ignore(device_list_from_body(t)); }},
      {"/camstate lock", [](std::string_view t) { ignore(lock_state_from_camstate(t)); }},
      {"/camstate camera", [](std::string_view t) { ignore(parse_camera_choice(t)); }},
      {"routes file", [](std::string_view t) { ignore(decode_routes_file(t)); }},
      {"/localsettings",
       [](std::string_view t) {
         try {
           ignore(parse_settings_schema(t));
         } catch (const Error&) {
         }
       }},
      {"/cpujson", [](std::string_view t) { ignore(decode_cpu_json(t)); }},
      {"/localrev", [](std::string_view t) { ignore(password_set_from(t)); }},
      {"/api/state", [](std::string_view t) { ignore(is_module_state(t)); }},
  };
  return readers;
}

TEST(LinearReaders, WideObjectsAndListsOfObjectsCostWhatTheirSizeCosts) {
  const std::string plain = "{\"a\":" + flat_list(kMembers) + "}";
  const std::vector<std::pair<std::string, std::string>> shapes = {
      {"a wide object", wide_object(kMembers)},
      {"a wide object inside one member", "{\"a\":" + wide_object(kMembers) + "}"},
      {"a list of objects", "{\"a\":[" + repeated("{}", kMembers) + "]}"},
  };
  for (const auto& [reader_name, read] : json_readers()) {
    for (const auto& [shape_name, shaped] : shapes) {
      expect_linear(reader_name + " of " + shape_name, read, shaped, plain);
    }
  }
}

// N interface blocks, each with one address; `mask` decides whether they all
// share one network or each has its own.
std::string listing_of(int interfaces, std::string_view mask) {
  std::string text;
  for (int i = 0; i < interfaces; ++i) {
    unsigned a = 4u * static_cast<unsigned>(i);
    text += "eth" + std::to_string(i) + ": flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n";
    text += "        inet 10." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) + "." +
            std::to_string((a & 255) + 1) + "  netmask " + std::string(mask) + "\n";
  }
  return text;
}

TEST(LinearReaders, ListingOfManyNetworksCostsWhatOneNetworkCosts) {
  // Both listings name the same addresses with masks of the same length, so
  // a linear reader does the same work on each; keeping every line's address
  // costs so much that a search over all networks met so far only shows
  // against a tight bound: it costs four times the plain listing and more at
  // this size.
  constexpr int kInterfaces = 100000;
  constexpr double kSameWork = 2;
  Reader read = [](std::string_view t) { ignore(read_ifconfig(t)); };
  expect_linear("/ifconfig of 100,000 networks", read, listing_of(kInterfaces, "255.255.255.252"),
                listing_of(kInterfaces, "255.0.0.0      "), kSameWork);
}

TEST(LinearReaders, OneListingTeachesAtMostTheCap) {
  // 100 different /30 networks: only the first 64 are learned, in order, but
  // every address is still named.
  IfconfigListing listing = read_ifconfig(listing_of(100, "255.255.255.252"));
  ASSERT_EQ(listing.networks.size(), kMaxLearnedNetworks);
  for (std::size_t i = 0; i < listing.networks.size(); ++i) {
    EXPECT_EQ(listing.networks[i], (Cidr{0x0A000000u + 4u * static_cast<Ipv4Address>(i), 30})) << i;
  }
  EXPECT_EQ(listing.interface_of.size(), 100u);
  EXPECT_EQ(listing.interface_of.at("10.0.1.141"), "eth99");

  // Repeats do not count against the cap.
  std::string repeats;
  for (int i = 0; i < 200; ++i) {
    repeats += "eth0: x\n  inet 10.0.0." + std::to_string(i % 3 + 1) + " netmask 255.255.255.0\n";
  }
  EXPECT_EQ(read_ifconfig(repeats + listing_of(70, "255.255.255.252")).networks.size(), kMaxLearnedNetworks);
  EXPECT_EQ(read_ifconfig(repeats).networks, (std::vector<Cidr>{{0x0A000000u, 24}}));
}

}  // namespace
}  // namespace vuvi
