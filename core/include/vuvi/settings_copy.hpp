#pragma once
// Copying one drone's shareable settings onto others.
#include <asio/awaitable.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "vuvi/drone_url.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {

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
// in turn; a failing target is reported and the rest still written. Throws
// when the source cannot be used: its read error, "the source drone returned
// no settings" or "the source drone has nothing shareable to copy".
asio::awaitable<CopyReport> copy_drone_settings(std::string from, std::vector<std::string> to,
                                                std::uint16_t web_port = kWebPort);

// {"results": [{"address", "ok", "error"}...], "copied", "held"}
Json to_json(const CopyReport& report);

}  // namespace vuvi
