#pragma once
// What the page posts to either bridge: {cmd: name, args: {...}} and nothing
// else; the error texts call it "the bridge message".
#include <optional>
#include <string_view>

#include "vuvi/command_message.hpp"

namespace vuvi::desktop {

inline constexpr CommandMessageForm kBridgeMessageForm{"the bridge message", false};

// Reads the message from its JSON text (nothing when the posted value could
// not be turned into JSON); throws vuvi::CommandMessageError with the text
// the page receives.
inline CommandMessage parse_bridge_message(std::optional<std::string_view> json_text) {
  return read_command_message(json_text, kBridgeMessageForm);
}

}  // namespace vuvi::desktop
