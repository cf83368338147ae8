#pragma once
// Copying one drone's shareable settings onto others.
#include <asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/drone_address.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {

// A target as the command was given it; no address when the text is none.
struct CopyTarget {
  std::string given;
  std::optional<DroneAddress> address;
};

// Every target checked, in order, refusals kept for the report.
std::vector<CopyTarget> copy_targets(const std::vector<std::string>& given);

struct CopyTargetResult {
  std::string address;  // as given
  bool ok = false;
  std::string error;  // empty when ok
};

struct CopyReport {
  std::vector<CopyTargetResult> results;  // in the order of the targets
  std::size_t copied = 0;                 // shareable settings taken from the source
  std::vector<std::string> held;          // the source's held keys, in key order
};

// Reads the source once, then writes its shareable settings to each target
// in turn; a failing target, or one that is no address ("not an address:
// {}"), is reported and the rest still written. Throws when the source cannot
// be used: its read error, "the source drone returned no settings" or "the
// source drone has nothing shareable to copy".
asio::awaitable<CopyReport> copy_drone_settings(DroneAddress from, std::vector<CopyTarget> to);

// {"results": [{"address", "ok", "error"}...], "copied", "held"}
Json to_json(const CopyReport& report);

}  // namespace vuvi
