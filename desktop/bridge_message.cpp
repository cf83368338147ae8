/*
 * Turns the JSON text of a posted message into a command name and an argument object, throwing an
 * Error at the first part that has the wrong shape.
 */
#include "bridge_message.hpp"

#include "vuvi/error.hpp"

namespace vuvi::desktop {

BridgeMessage parse_bridge_message(std::optional<std::string_view> json_text) {
  if (!json_text) throw Error("the bridge message is not a JSON value");
  Json message;
  try {
    message = parse_strict_json(*json_text);
  } catch (const std::exception& e) {
    throw Error(std::string("the bridge message is not valid JSON (") + e.what() + ")");
  }
  if (!message.is_object()) throw Error("the bridge message must be an object {cmd, args}");

  BridgeMessage result;
  // Leaving out `args` is allowed: {"cmd": "x"} yields an empty object, never null.
  result.args = Json::object();
  // Kept apart from the text because an empty `cmd` string is accepted here; only a missing member
  // is refused.
  bool has_cmd = false;
  for (auto& [key, value] : message.items()) {
    if (key == "cmd") {
      if (!value.is_string()) throw Error("the bridge message's `cmd` must be a string");
      result.cmd = value.get<std::string>();
      has_cmd = true;
    } else if (key == "args") {
      if (!value.is_object()) throw Error("the bridge message's `args` must be an object");
      result.args = std::move(value);
    } else {
      // A misspelt member would otherwise drop the arguments silently.
      throw Error("the bridge message has an unknown member `" + key + "`");
    }
  }
  if (!has_cmd) throw Error("the bridge message has no `cmd`");
  return result;
}

}  // namespace vuvi::desktop
