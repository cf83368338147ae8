#pragma once
// What the page posts to the command bridge: {cmd: name, args: {...}}.
#include <optional>
#include <string>
#include <string_view>

#include "vuvi/json_text.hpp"

namespace vuvi::desktop {

struct BridgeMessage {
  std::string cmd;
  Json args;  // always an object; {} when the page sent none
};

// Reads the message from its JSON text (nothing when the posted value could
// not be turned into JSON). Throws vuvi::Error with a clear text when it is
// not an object holding a `cmd` string and, optionally, an `args` object.
// Whether the command exists is the command table's call.
BridgeMessage parse_bridge_message(std::optional<std::string_view> json_text);

}  // namespace vuvi::desktop
