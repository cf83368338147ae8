/*
 * Finds commands by name, runs them as coroutines and reduces their endings to a CommandOutcome:
 * JSON text on success, a message on failure. call_command_text parses the arguments and hands
 * over to call_command, which starts run_command on a new strand and returns a handle for
 * cancelling it. run_command finds the handler in the table and awaits it. `done` usually gets the
 * outcome later from the runtime, but for app_info and for unparsable arguments it runs before the
 * call returns.
 */
#include "vuvi/command_table.hpp"

#include <algorithm>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "command_handlers.hpp"
#include "runtime/runtime.hpp"
#include "vuvi/app_identity.hpp"
#include "vuvi/error.hpp"
#include "vuvi/process_restart.hpp"

namespace vuvi {

namespace {

asio::awaitable<Json> app_info_command(const CommandArgs&) { co_return app_info(); }

asio::awaitable<Json> restart_app_command(const CommandArgs&) {
  request_restart();
  // The host restarts once its window has closed; this call never answers.
  asio::steady_timer forever(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  // Cancelling the command still ends this wait, by an operation_aborted exception.
  co_await forever.async_wait(asio::use_awaitable);
  co_return Json();
}

struct Entry {
  std::string_view name;
  CommandHandler handler;
};

// Built on first use and never changed, so pointers to its rows and views of their names stay
// valid while the program runs. Its order is also the order of command_names().
const std::vector<Entry>& entries() {
  static const std::vector<Entry> table = {
      {"discover_drone", discover_drone_command},
      {"list_drones", list_drones_command},
      {"poll_drone", poll_drone_command},
      {"read_settings", read_settings_command},
      {"read_setting_values", read_setting_values_command},
      {"write_settings", write_settings_command},
      {"copy_settings", copy_settings_command},
      {"run_op", run_op_command},
      {"pub_status", pub_status_command},
      {"sd_locked", sd_locked_command},
      {"wait_sd_locked", wait_sd_locked_command},
      {"install_start", install_start_command},
      {"install_progress", install_progress_command},
      {"install_devices", install_devices_command},
      {"install_default_device", install_default_device_command},
      {"probe_modules", probe_modules_command},
      {"open_module", open_module_command},
      {"open_flight_records", open_flight_records_command},
      {"open_portal_link", open_portal_link_command},
      {"app_info", app_info_command},
      {"restart_app", restart_app_command},
  };
  return table;
}

const Entry* find_entry(std::string_view name) {
  const auto& list = entries();
  auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
  return it == list.end() ? nullptr : &*it;
}

// Rethrowing is the way to reach the message inside an exception_ptr. The pointer must not be
// null, as rethrowing null is undefined; the same holds for was_cancelled.
CommandOutcome failure(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return {false, e.what()};
  } catch (...) {
    return {false, "the command failed for an unknown reason"};
  }
}

// Recognises only asio's own abort. A handler that turns the abort into another exception is
// reported as an ordinary failure with that exception's text.
bool was_cancelled(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const asio::system_error& e) {
    return e.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

}  // namespace

const std::vector<std::string_view>& command_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> list;
    for (const Entry& entry : entries()) list.push_back(entry.name);
    return list;
  }();
  return names;
}

// Name and arguments are taken by value because the coroutine runs on after the caller's own
// strings are gone.
asio::awaitable<CommandOutcome> run_command(std::string name, Json args) {
  const Entry* entry = find_entry(name);
  if (!entry) co_return CommandOutcome{false, "unknown command `" + name + "`"};
  std::exception_ptr error;
  try {
    // Built inside the try block because the constructor throws when the arguments are not an
    // object.
    CommandArgs reader(name, std::move(args));
    Json result = co_await entry->handler(reader);
    co_return CommandOutcome{true, to_json_text(result)};
  } catch (...) {
    error = std::current_exception();
  }
  // Asked before failure(), which would show asio's general abort text and not name the command.
  if (was_cancelled(error)) co_return CommandOutcome{false, "command `" + name + "` was cancelled"};
  co_return failure(error);
}

CommandCancel call_command(std::string_view name, Json args, std::function<void(CommandOutcome)> done) {
  if (name == "app_info") {
    // Answers at once, without a trip through the runtime.
    try {
      CommandArgs reader(name, std::move(args));
      done({true, to_json_text(app_info())});
    } catch (...) {
      done(failure(std::current_exception()));
    }
    return {};
  }
  auto strand = Runtime::instance().make_strand();
  // Shared by the completion handler and the cancel function: the slot stays valid while the
  // command runs, and a late cancel still has a signal to emit.
  auto signal = std::make_shared<asio::cancellation_signal>();
  asio::co_spawn(strand, run_command(std::string(name), std::move(args)),
                 asio::bind_cancellation_slot(
                     signal->slot(), [done = std::move(done), signal](std::exception_ptr error, CommandOutcome outcome) {
                       // Handler exceptions already arrive as outcomes; `error` is set only when
                       // something escapes run_command itself, and `outcome` then holds no result.
                       done(error ? failure(error) : std::move(outcome));
                     }));
  // asio wants a signal emitted where its operation runs: on the command's strand.
  return CommandCancel([strand, signal] {
    // Terminal is the kind of cancellation that asio coroutines accept by default. The pending
    // operation then ends with operation_aborted, which run_command reports as cancelled.
    asio::post(strand, [signal] { signal->emit(asio::cancellation_type::terminal); });
  });
}

CommandCancel call_command_text(std::string_view name, std::string_view args_json,
                                std::function<void(CommandOutcome)> done) {
  // Stays null for empty text, which CommandArgs takes as an empty object.
  Json args;
  if (!args_json.empty()) {
    try {
      args = parse_strict_json(args_json);
    } catch (const std::exception& e) {
      done({false, "command `" + std::string(name) + "`: arguments are not valid JSON (" + e.what() + ")"});
      return {};
    }
  }
  return call_command(name, std::move(args), std::move(done));
}

}  // namespace vuvi
