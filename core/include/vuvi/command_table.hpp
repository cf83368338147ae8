#pragma once
// The table of named commands the interface and vuvictl call: one JSON object
// of named arguments in, one JSON value or one English error text out.
#include <asio/awaitable.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vuvi/command_args.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {

struct CommandOutcome {
  bool ok = false;
  std::string text;  // the result as JSON text when ok, else the error text
};

using CommandHandler = std::function<asio::awaitable<Json>(const CommandArgs&)>;

// Every command the core answers, in the order of its table.
const std::vector<std::string_view>& command_names();

// Cancels the command it was returned for: the command and every task it
// started end soon, and its `done` receives "command `NAME` was cancelled"
// unless it had answered already. May be called from any thread, any number
// of times; an empty one does nothing.
class CommandCancel {
 public:
  CommandCancel() = default;
  explicit CommandCancel(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  void operator()() const {
    if (cancel_) cancel_();
  }

 private:
  std::function<void()> cancel_;
};

// Runs `name` with `args` on the task runtime. `done` is called exactly once,
// on a runtime thread, or at once on the caller's thread for the commands that
// answer immediately (app_info).
CommandCancel call_command(std::string_view name, Json args, std::function<void(CommandOutcome)> done);

// Same, from JSON text; text that is not JSON fails with a clear error.
CommandCancel call_command_text(std::string_view name, std::string_view args_json,
                                std::function<void(CommandOutcome)> done);

// The coroutine form, for callers already on the runtime.
asio::awaitable<CommandOutcome> run_command(std::string name, Json args);

}  // namespace vuvi
