// Typed addresses and URLs: the URL parser, the address check, and the drone
// URLs built from a checked address.
#include "fuzz_input.hpp"
#include "discovery/address_check.hpp"
#include "net/drone_url.hpp"
#include "net/url.hpp"
#include "vuvi/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vuvi;
  std::string_view text = fuzz::as_text(data, size);

  // A URL's normal form is a fixed point of the parser.
  if (auto url = Url::parse(text)) {
    std::string href = url->href();
    auto again = Url::parse(href);
    fuzz::require(again.has_value(), "a URL's normal form parses");
    fuzz::require(again->href() == href, "parsing the normal form keeps it");
  }

  if (auto drone = DroneAddress::parse(text)) {
    std::string url = drone_url(*drone, DroneService::agent, "/hkey");
    fuzz::require(url.starts_with("http://") && url.ends_with(":5050/hkey"), "a drone URL names the agent");
    (void)module_base_url(*drone, kModulePorts.front());
  }

  try {
    DroneAddress host = checked_drone_host(text);
    fuzz::require(DroneAddress::parse(host.text()).has_value(), "a checked host is a drone address");
  } catch (const Error&) {
    // The text the operator sees.
  }
  return 0;
}
