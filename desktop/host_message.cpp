/*
 * Turns a posted message into a checked HostRequest. The shared bridge parser reads the {cmd,
 * args} shape first, then the name is matched to a HostCommand, and last the arguments are checked
 * against what that command takes. Each failure throws, so a returned request names a known
 * command and holds a token only for token_set.
 */
#include "host_message.hpp"

#include <algorithm>

#include "bridge_message.hpp"
#include "vuvi/command_args.hpp"
#include "vuvi/error.hpp"

namespace vuvi::desktop {

namespace {

std::optional<HostCommand> find_command(std::string_view name) {
  auto it = std::find(kHostCommandNames.begin(), kHostCommandNames.end(), name);
  if (it == kHostCommandNames.end()) return std::nullopt;
  // The position in the name list is the enum value: "token_set" is at index 5 and so is
  // HostCommand::token_set. Reordering one without the other would run the wrong command.
  return static_cast<HostCommand>(it - kHostCommandNames.begin());
}

// Arguments nobody reads would otherwise be dropped without a word.
void refuse_other_arguments(const CommandArgs& args, std::initializer_list<std::string_view> known) {
  for (const auto& [key, value] : args.raw().items()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      throw Error("command `" + args.command() + "`: unknown argument `" + key + "`");
    }
  }
}

bool is_control_character(unsigned char byte, unsigned char next) {
  if (byte < 0x20 || byte == 0x7f) return true;
  // U+0080 to U+009F, written in UTF-8 as C2 80 to C2 9F.
  return byte == 0xc2 && next >= 0x80 && next <= 0x9f;
}

std::string read_token(const CommandArgs& args) {
  std::string token = args.string("token");
  const std::string prefix = "command `" + args.command() + "`: ";
  if (token.empty()) throw Error(prefix + "the token is empty");
  // Counts bytes, not characters, so a token of two-byte letters reaches the limit at 2048 of
  // them.
  if (token.size() > kMaxTokenBytes) {
    throw Error(prefix + "the token is longer than " + std::to_string(kMaxTokenBytes) + " bytes");
  }
  for (std::size_t i = 0; i < token.size(); ++i) {
    // The last byte has no successor; 0 stands in and cannot complete a C2 pair.
    auto next = static_cast<unsigned char>(i + 1 < token.size() ? token[i + 1] : 0);
    if (is_control_character(static_cast<unsigned char>(token[i]), next)) {
      throw Error(prefix + "the token holds a control character");
    }
  }
  return token;
}

}  // namespace

std::string_view host_command_name(HostCommand command) {
  // A value outside the list makes at() throw std::out_of_range.
  return kHostCommandNames.at(static_cast<std::size_t>(command));
}

HostRequest parse_host_request(std::optional<std::string_view> json_text) {
  CommandMessage message = parse_bridge_message(json_text);
  auto command = find_command(message.cmd);
  if (!command) throw Error("unknown host command `" + message.cmd + "`");

  const CommandArgs args(message.cmd, std::move(message.args));
  HostRequest request{*command, {}};
  if (*command == HostCommand::token_set) {
    refuse_other_arguments(args, {"token"});
    request.token = read_token(args);
  } else {
    // With an empty list, a single argument of any name is enough to refuse the command.
    refuse_other_arguments(args, {});
  }
  return request;
}

}  // namespace vuvi::desktop
