/*
 * Drives the command table through its text interface and the argument reader directly, comparing
 * failure messages word for word. The table cases go through `call`, which gives a command name
 * and raw JSON text and waits for the outcome. The reader cases parse one JSON object and ask for
 * its members with the wrong types. Command order in the list of names counts, because it is
 * compared as a sequence.
 */
#include "vuvi/command_table.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace vuvi {
namespace {

// The callback fulfils a promise and this thread blocks on its future, so an outcome may arrive at
// once or from another thread. The promise is captured by reference, so this frame has to outlive
// the callback. A command that did not call back would hang the test.
CommandOutcome call(std::string_view name, std::string_view args_json) {
  std::promise<CommandOutcome> promise;
  auto future = promise.get_future();
  call_command_text(name, args_json, [&](CommandOutcome o) { promise.set_value(std::move(o)); });
  return future.get();
}

TEST(CommandTable, AppInfoExactAnswer) {
  auto outcome = call("app_info", "{}");
  EXPECT_TRUE(outcome.ok);
  // Member order, spacing, version and platform are all part of the comparison, so a version bump
  // changes this line.
  EXPECT_EQ(outcome.text, R"({"name":"KALVERON Vuvi","version":"0.1.45","platform":"linux","store":false})");
  EXPECT_EQ(call("app_info", "").text, outcome.text);
}

// The names callers know (the interface's bridge, vuvictl's help): each one
// reaches a handler of the table, which reads its arguments before anything
// else, so arguments that are no object fail there and nothing runs.
TEST(CommandTable, EveryNameReachesItsHandler) {
  const std::vector<std::string_view> expected = {
      "discover_drone", "list_drones",      "poll_drone",      "read_settings",       "read_setting_values",
      "write_settings", "copy_settings",    "run_op",          "pub_status",          "sd_locked",
      "wait_sd_locked", "install_start",    "install_progress", "install_devices",    "install_default_device",
      "probe_modules",  "open_module",      "open_flight_records", "open_portal_link", "app_info",
      "restart_app",
  };
  EXPECT_EQ(command_names(), expected);
  for (std::string_view name : command_names()) {
    auto outcome = call(name, "[]");
    EXPECT_FALSE(outcome.ok) << name;
    EXPECT_EQ(outcome.text, "command `" + std::string(name) + "`: arguments must be a JSON object, not an array");
  }
}

TEST(CommandTable, FailuresAreTexts) {
  struct Case {
    std::string name, args, error;
  };
  const std::vector<Case> cases = {
      {"launch_rockets", "{}", "unknown command `launch_rockets`"},
      {"app_info", "[1]", "command `app_info`: arguments must be a JSON object, not an array"},
      {"app_info", "{", ""},  // any text naming the command; checked below
  };
  for (const auto& c : cases) {
    auto outcome = call(c.name, c.args);
    EXPECT_FALSE(outcome.ok) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(outcome.text, c.error);
    } else {
      // Searching backwards from position 0 can match only at the start, so this checks the prefix
      // and leaves the parser's own detail open.
      EXPECT_EQ(outcome.text.rfind("command `app_info`: arguments are not valid JSON", 0), 0u) << outcome.text;
    }
  }
}

TEST(CommandArgs, MissingAndMistypedArgumentsNameCommandAndArgument) {
  Json args = Json::parse(R"({"address":7,"addresses":["a",1],"expected":"yes","port":70000,"ttlMin":-1,
                              "values":{"a":"1","b":2},"arg":null})");
  CommandArgs reader("run_op", args);
  auto error_of = [](auto&& read) {
    try {
      read();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    // Returned when nothing was thrown, so the comparison fails with a readable text.
    return std::string("(no error)");
  };
  EXPECT_EQ(error_of([&] { reader.string("op"); }), "command `run_op`: missing argument `op`");
  EXPECT_EQ(error_of([&] { reader.string("address"); }), "command `run_op`: argument `address` must be a string, not an integer");
  // The type named is that of the offending element, the 1 after "a", not that of the array.
  EXPECT_EQ(error_of([&] { reader.string_list("addresses"); }),
            "command `run_op`: argument `addresses` must be an array of strings, not an integer");
  EXPECT_EQ(error_of([&] { reader.boolean("expected"); }), "command `run_op`: argument `expected` must be a boolean, not a string");
  EXPECT_EQ(error_of([&] { reader.u16("port"); }), "command `run_op`: argument `port` must be at most 65535, not 70000");
  EXPECT_EQ(error_of([&] { reader.optional_u64("ttlMin"); }),
            "command `run_op`: argument `ttlMin` must be an unsigned integer or null, not an integer");
  EXPECT_EQ(error_of([&] { reader.string_map("values"); }),
            "command `run_op`: argument `values` must be an object of strings, not an integer");
  // Null and absent both read as no value, without an error.
  EXPECT_EQ(reader.optional_string("arg"), std::nullopt);
  EXPECT_EQ(reader.optional_string("absent"), std::nullopt);
}

}  // namespace
}  // namespace vuvi
