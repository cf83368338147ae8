#pragma once
// What vuvictl tells about each command: its named arguments and what it
// does. `vuvictl --help` and the manual page are both written from this
// table; the command names themselves are the core's.
#include <algorithm>
#include <array>
#include <cstddef>
#include <ostream>
#include <string_view>

#include "vuvi/command_table.hpp"

namespace vuvictl {

// The argument kinds the core's argument reader knows.
enum class ArgKind {
  text,            // a string
  text_list,       // an array of strings
  text_map,        // an object whose members are strings
  flag,            // true or false
  port,            // an integer 0 to 65535
  op_name,         // one of the drone operation names
  optional_text,   // a string, null or left out
  optional_count,  // an unsigned integer, null or left out
};

struct ArgHelp {
  std::string_view name;
  ArgKind kind = ArgKind::text;
};

inline constexpr std::size_t kMaxArgs = 4;

struct CommandHelp {
  std::string_view name;
  // One or two sentences for the manual page; argument names in it are plain words.
  std::string_view about;
  std::array<ArgHelp, kMaxArgs> args{};  // in the order the command reads them; unused ones have no name
};

// One entry per command of the core, in the core's order (a test holds it to
// vuvi::command_names()).
inline constexpr std::array<CommandHelp, 21> kCommandHelp = {{
    {"discover_drone",
     "Identifies the drone at the address, which may also be written as an http URL (its port and path "
     "are ignored), and answers its record: hkey, routes, online and last_seen_s.",
     {{{"address"}}}},
    {"list_drones",
     "Scans the computer's own small IPv4 networks and the extra networks given (a.b.c.d or a.b.c.d/n) host "
     "by host for drones, and keeps sweeps of the networks beyond them and a search of the common private "
     "networks going in the background; answers an object with subnets and drones.",
     {{{"extraCidrs", ArgKind::text_list}}}},
    {"poll_drone",
     "Reads the telemetry of one drone through its addresses and answers its status record, tagged by kind "
     "(ok, needs_password or unreachable).",
     {{{"addresses", ArgKind::text_list}}}},
    {"read_settings",
     "Answers the drone's setting values with their description, the cameras and the settings fingerprint.",
     {{{"address"}}}},
    {"read_setting_values", "Like read_settings, without the description of the settings.", {{{"address"}}}},
    {"write_settings",
     "Writes the values (dotted setting keys to value texts) to the drone; the keys that belong to one airframe "
     "are never written. Answers null.",
     {{{"address"}, {"values", ArgKind::text_map}}}},
    {"copy_settings",
     "Copies the shareable settings of the source drone (from) onto the target drones (to), one after "
     "another; answers the result of each target, the number of settings copied and the keys held back.",
     {{{"from"}, {"to", ArgKind::text_list}}}},
    {"run_op",
     "Runs one operation (op) on the drone. The password for passwordUnlock and passwordSet goes in arg, "
     "the minutes a public address stays open, for pubOpen, in ttlMin. Answers the outcome, tagged by kind "
     "(done, needs_password or failed).",
     {{{"op", ArgKind::op_name},
       {"address"},
       {"arg", ArgKind::optional_text},
       {"ttlMin", ArgKind::optional_count}}}},
    {"pub_status",
     "Answers the drone's public-address status: active, host, expires_in_s and ssh_port.",
     {{{"address"}}}},
    {"sd_locked",
     "Answers whether the drone's SD card is locked: true, false, or null when the drone does not say.",
     {{{"address"}}}},
    {"wait_sd_locked",
     "Waits, up to about 90 seconds, until the drone's SD card reports the expected lock state; answers null, "
     "or fails when it does not get there.",
     {{{"address"}, {"expected", ArgKind::flag}}}},
    {"install_start",
     "Has the drone agent download the build package (key) and install it on the install device (device); "
     "answers null once the drone has answered.",
     {{{"address"}, {"key"}, {"device"}}}},
    {"install_progress",
     "Answers how far an installation on the drone has got, tagged by stage (idle, downloading, installing, "
     "restarting, done, failed, unreachable or other).",
     {{{"address"}}}},
    {"install_devices", "Answers the drone's install devices, an array of strings.", {{{"address"}}}},
    {"install_default_device",
     "Answers the device an installation on the drone goes to by default, or null when it has none.",
     {{{"address"}}}},
    {"probe_modules",
     "Answers which software modules run on the drone (ids) and whether any of its addresses answered "
     "(probed).",
     {{{"addresses", ArgKind::text_list}}}},
    {"open_module",
     "Opens the page of the module on the drone's port in the system browser; answers the URL opened.",
     {{{"address"}, {"port", ArgKind::port}}}},
    {"open_flight_records",
     "Opens the flight-records login for the client (clientId) in the system browser; answers the URL "
     "opened.",
     {{{"clientId"}}}},
    {"open_portal_link",
     "Opens a page of the cloud portal in the system browser; answers the URL opened.",
     {{{"url"}}}},
    {"app_info", "Answers the program's name, version, platform and whether it came from a store.", {}},
    {"restart_app",
     "Restarts the desktop program after an update. vuvictl has nothing to restart: it fails with status 1.",
     {}},
}};

// The arguments of a command, without the unused slots.
constexpr std::size_t arg_count(const CommandHelp& command) {
  return static_cast<std::size_t>(
      std::find_if(command.args.begin(), command.args.end(), [](const ArgHelp& a) { return a.name.empty(); }) -
      command.args.begin());
}

// The short usage, for a command line vuvictl cannot read.
void write_usage(std::ostream& out);
// `vuvictl --help`: the usage, the modes and every command with its arguments.
void write_help(std::ostream& out);
// The manual page's list of commands, in roff.
void write_manual_commands(std::ostream& out);

}  // namespace vuvictl
