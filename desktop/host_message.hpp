#pragma once
// What the page posts to the host's own services ("vuviHost"): the same
// {cmd, args} shape as the core bridge, over a closed set of commands that
// belong to the desktop host rather than the core.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vuvi::desktop {

inline constexpr char kHostHandlerName[] = "vuviHost";

enum class HostCommand {
  window_minimize,
  window_toggle_maximize,
  window_close,
  window_start_drag,
  token_get,
  token_set,
  token_clear,
  update_check,
  update_download,
  update_install,
};

// Every host command by name, in the order of HostCommand; the interface's
// host wrapper lists the same set.
inline constexpr std::array<std::string_view, 10> kHostCommandNames = {
    "window_minimize", "window_toggle_maximize", "window_close", "window_start_drag", "token_get",
    "token_set",       "token_clear",            "update_check", "update_download",   "update_install",
};

std::string_view host_command_name(HostCommand command);

// The sign-in token is an opaque text from the cloud service; anything far
// longer than a token is refused rather than stored.
inline constexpr std::size_t kMaxTokenBytes = 4096;

struct HostRequest {
  HostCommand command;
  std::string token;  // token_set only
};

// Reads and checks one message from its JSON text (nothing when the posted
// value could not be turned into JSON). Throws vuvi::Error with the text the
// page receives: a malformed message, an unknown command, an argument a
// command does not take, or a token that is missing, empty, too long or
// holds a control character.
HostRequest parse_host_request(std::optional<std::string_view> json_text);

}  // namespace vuvi::desktop
