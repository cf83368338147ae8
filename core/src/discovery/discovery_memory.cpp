#include "discovery/discovery_memory.hpp"

namespace vuvi {

DiscoveryMemory& discovery_memory() {
  // Leaked on purpose: background sweeps may still use it during exit.
  static DiscoveryMemory* memory = new DiscoveryMemory();
  return *memory;
}

}  // namespace vuvi
