#pragma once
// `probe_modules`: which software modules answer on a drone.
#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "net/drone_address.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {

// Each probe, from connecting to the end of the body.
inline constexpr std::chrono::milliseconds kModuleProbeLimit{1200};
// Drovik's state is a handful of members. The other two probes only need an
// answer: a body past their bound still counts as one.
inline constexpr std::size_t kModuleStateBodyLimit = 16 * 1024;
inline constexpr std::size_t kProbeAnswerBodyLimit = 4 * 1024;

struct ModuleProbe {
  std::vector<std::string> ids;  // "helmor", then "drovik", each at most once
  bool probed = false;           // some address answered at least one probe
};

// {"ids": [...], "probed": ...}
Json to_json(const ModuleProbe& probe);

// Whether a module-state answer is the Drovik service's: JSON whose top level
// has a member `status`, of any value.
bool is_module_state(std::string_view body);

// Probes the addresses in order and answers for the first where anything
// answered. Never fails because of the drone.
asio::awaitable<ModuleProbe> probe_modules(std::vector<DroneAddress> addresses);

}  // namespace vuvi
