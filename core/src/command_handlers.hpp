/*
 * Declares the coroutines that carry out the commands, all with one signature so that a single
 * table can hold them. Each takes its arguments by reference, so the CommandArgs must outlive the
 * coroutine; run_command keeps it in its own frame while it awaits the handler. The returned Json
 * becomes the text of the outcome, and a thrown exception becomes a failed outcome. app_info and
 * restart_app are absent because command_table.cpp defines those itself.
 */
#pragma once
// One handler per command; each area of the core defines its own in
// src/<area>_commands.cpp. The table in command_table.cpp maps names to them.
#include <asio/awaitable.hpp>

#include "vuvi/command_args.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {

// discovery_commands.cpp
asio::awaitable<Json> discover_drone_command(const CommandArgs& args);
asio::awaitable<Json> list_drones_command(const CommandArgs& args);

// telemetry_commands.cpp
asio::awaitable<Json> poll_drone_command(const CommandArgs& args);

// settings_commands.cpp
asio::awaitable<Json> read_settings_command(const CommandArgs& args);
asio::awaitable<Json> read_setting_values_command(const CommandArgs& args);
asio::awaitable<Json> write_settings_command(const CommandArgs& args);
asio::awaitable<Json> copy_settings_command(const CommandArgs& args);

// ops_commands.cpp
asio::awaitable<Json> run_op_command(const CommandArgs& args);
asio::awaitable<Json> pub_status_command(const CommandArgs& args);
asio::awaitable<Json> sd_locked_command(const CommandArgs& args);
asio::awaitable<Json> wait_sd_locked_command(const CommandArgs& args);

// install_commands.cpp
asio::awaitable<Json> install_start_command(const CommandArgs& args);
asio::awaitable<Json> install_progress_command(const CommandArgs& args);
asio::awaitable<Json> install_devices_command(const CommandArgs& args);
asio::awaitable<Json> install_default_device_command(const CommandArgs& args);

// module_commands.cpp
asio::awaitable<Json> probe_modules_command(const CommandArgs& args);
asio::awaitable<Json> open_module_command(const CommandArgs& args);
asio::awaitable<Json> open_flight_records_command(const CommandArgs& args);
asio::awaitable<Json> open_portal_link_command(const CommandArgs& args);

}  // namespace vuvi
