// "discovery-routes.json": what decodes, encoded again, decodes the same.
#include "fuzz_input.hpp"
#include "discovery/route_memory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vuvi;
  auto routes = decode_routes_file(fuzz::as_text(data, size));
  // Text that does not decode ends the run without a finding; only accepted files must survive the
  // round trip.
  if (!routes) return 0;
  auto again = decode_routes_file(encode_routes_file(*routes));
  // The sizes must match before the loop, which indexes both lists with the same i and compares
  // them in order.
  fuzz::require(again.has_value() && again->size() == routes->size(), "an encoded file decodes");
  for (std::size_t i = 0; i < routes->size(); ++i) {
    const KnownRoute& a = (*routes)[i];
    const KnownRoute& b = (*again)[i];
    fuzz::require(a.address == b.address && a.subnet == b.subnet && a.hkey == b.hkey && a.last_seen == b.last_seen,
                  "an encoded route decodes the same");
  }
  return 0;
}
