// `/ifconfig` listings: the reader, the cap on what one listing teaches, and
// naming routes by interface.
#include <algorithm>

#include "discovery/ifconfig_listing.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vuvi;
  IfconfigListing listing = read_ifconfig(fuzz::as_text(data, size));
  fuzz::require(listing.networks.size() <= kMaxLearnedNetworks, "at most the cap of networks");
  for (std::size_t i = 0; i < listing.networks.size(); ++i) {
    const Cidr& network = listing.networks[i];
    fuzz::require(network == network.masked(), "networks are stored with host bits cleared");
    // The count includes the entry itself, so 1 means unique. The scan is quadratic, but bounded
    // by the cap checked above.
    fuzz::require(std::count(listing.networks.begin(), listing.networks.end(), network) == 1, "no repeats");
  }
  for (const auto& [address, name] : listing.interface_of) {
    fuzz::require(!name.empty() && name != "lo", "addresses of named interfaces only");
    (void)classify_interface(name);
  }
  return 0;
}
