#pragma once
// A command as a caller sends it in JSON: {cmd: name, args: {...}}, and, for
// callers that match answers to requests, an `id` beside them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vuvi/error.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {

// What the error texts call a caller's message ("the request"), and whether
// its messages may carry an `id`.
struct CommandMessageForm {
  std::string_view name;
  bool takes_id = false;
};

struct CommandMessage {
  std::string cmd;
  Json args;  // always an object; {} when the caller sent none
  Json id;    // null when the message had none
};

// A refused message. Carries the message's `id` when it was an object with
// one, so the refusal can still be matched to its request.
class CommandMessageError : public Error {
 public:
  CommandMessageError(const std::string& text, Json id) : Error(text), id_(std::move(id)) {}
  const Json& id() const noexcept { return id_; }

 private:
  Json id_;
};

// Reads one message from its JSON text (nothing when the caller's value could
// not be turned into JSON). Throws CommandMessageError with a clear text
// unless it is one JSON object with a `cmd` string, optionally an `args`
// object and, where the form takes one, an `id` of any JSON value. Any other
// member is refused: a misspelt `args` would otherwise drop the arguments
// without a word. Whether the command exists is the command table's call.
CommandMessage read_command_message(std::optional<std::string_view> json_text, const CommandMessageForm& form);

}  // namespace vuvi
