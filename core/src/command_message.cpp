/*
 * Turns one JSON text into a command name, an argument object and, when the form takes one, an id.
 * Anything else is refused with a CommandMessageError carrying the id to answer to, which is null
 * for refusals made before the id could be read. The strict parser refuses repeated names, so no
 * member can be given twice.
 */
#include "vuvi/command_message.hpp"

#include <exception>

namespace vuvi {

CommandMessage read_command_message(std::optional<std::string_view> json_text, const CommandMessageForm& form) {
  const std::string name(form.name);
  if (!json_text) throw CommandMessageError(name + " is not a JSON value", nullptr);
  Json message;
  try {
    message = parse_strict_json(*json_text);
  } catch (const std::exception& e) {
    throw CommandMessageError(name + " is not valid JSON (" + e.what() + ")", nullptr);
  }
  if (!message.is_object()) {
    throw CommandMessageError(name + " must be an object " + (form.takes_id ? "{id, cmd, args}" : "{cmd, args}"),
                              nullptr);
  }

  CommandMessage result;
  // A message without `args` yields an empty object, not null.
  result.args = Json::object();
  // Taken first, so that every refusal below still answers to its request.
  if (form.takes_id) {
    // Copied without a type check, so an id may be any JSON value.
    if (auto id = message.find("id"); id != message.end()) result.id = *id;
  }
  bool has_cmd = false;
  for (auto& [key, value] : message.items()) {
    if (key == "cmd") {
      if (!value.is_string()) throw CommandMessageError(name + "'s `cmd` must be a string", result.id);
      result.cmd = value.get<std::string>();
      has_cmd = true;
    } else if (key == "args") {
      if (!value.is_object()) throw CommandMessageError(name + "'s `args` must be an object", result.id);
      result.args = std::move(value);
    } else if (key != "id" || !form.takes_id) {
      // When the form takes no id, `id` is itself an unknown member.
      throw CommandMessageError(name + " has an unknown member `" + key + "`", result.id);
    }
  }
  if (!has_cmd) throw CommandMessageError(name + " has no `cmd`", result.id);
  return result;
}

}  // namespace vuvi
