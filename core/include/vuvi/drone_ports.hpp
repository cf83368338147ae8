#pragma once
// The ports a drone's services answer on. Commands always use the fixed ones;
// tests aim the same code at loopback servers.
#include <cstdint>

#include "vuvi/drone_url.hpp"

namespace vuvi {

struct DronePorts {
  std::uint16_t agent = kAgentPort;
  std::uint16_t web = kWebPort;
};

}  // namespace vuvi
