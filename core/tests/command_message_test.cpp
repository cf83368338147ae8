#include "vuvi/command_message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vuvi {
namespace {

// The two forms in use: the desktop bridges' messages and vuvictl's session requests.
constexpr CommandMessageForm kBridge{"the bridge message", false};
constexpr CommandMessageForm kRequest{"the request", true};

TEST(CommandMessage, ReadsCommandArgumentsAndId) {
  struct Case {
    CommandMessageForm form;
    std::string text;
    std::string cmd;
    std::string args;  // as JSON text
    std::string id;    // as JSON text; null when there is none
  };
  const std::vector<Case> cases = {
      // Member order is kept as the caller wrote it.
      {kBridge, R"({"cmd":"poll_drone","args":{"addresses":["10.0.0.2"],"b":1}})", "poll_drone",
       R"({"addresses":["10.0.0.2"],"b":1})", "null"},
      {kBridge, R"({"args":{"a":1},"cmd":"x"})", "x", R"({"a":1})", "null"},
      {kBridge, R"({"cmd":"app_info"})", "app_info", "{}", "null"},
      {kRequest, R"({"cmd":"app_info"})", "app_info", "{}", "null"},
      {kRequest, R"({"id":7,"cmd":"app_info"})", "app_info", "{}", "7"},
      // The id is any JSON value, wherever it stands.
      {kRequest, R"({"cmd":"x","args":{"a":[]},"id":{"k":[1,"2"]}})", "x", R"({"a":[]})", R"({"k":[1,"2"]})"},
      {kRequest, R"({"id":null,"cmd":"x"})", "x", "{}", "null"},
  };
  for (const auto& c : cases) {
    CommandMessage m = read_command_message(c.text, c.form);
    EXPECT_EQ(m.cmd, c.cmd) << c.text;
    EXPECT_TRUE(m.args.is_object()) << c.text;
    EXPECT_EQ(to_json_text(m.args), c.args) << c.text;
    EXPECT_EQ(to_json_text(m.id), c.id) << c.text;
  }
}

TEST(CommandMessage, RefusesMalformedMessagesKeepingTheId) {
  struct Case {
    CommandMessageForm form;
    std::optional<std::string> text;
    std::string error;
    std::string id;  // the id the refusal carries, as JSON text
  };
  const std::vector<Case> cases = {
      {kBridge, std::nullopt, "the bridge message is not a JSON value", "null"},
      {kBridge, R"("app_info")", "the bridge message must be an object {cmd, args}", "null"},
      {kBridge, R"([{"cmd":"app_info"}])", "the bridge message must be an object {cmd, args}", "null"},
      {kBridge, R"({"args":{}})", "the bridge message has no `cmd`", "null"},
      {kBridge, R"({"cmd":7})", "the bridge message's `cmd` must be a string", "null"},
      {kBridge, R"({"cmd":"app_info","args":null})", "the bridge message's `args` must be an object", "null"},
      {kBridge, R"({"cmd":"app_info","args":["x"]})", "the bridge message's `args` must be an object", "null"},
      {kBridge, R"({"cmd":"discover_drone","arg":{"address":"10.0.0.2"}})",
       "the bridge message has an unknown member `arg`", "null"},
      // A form without ids refuses one like any other stray member.
      {kBridge, R"({"id":1,"cmd":"app_info"})", "the bridge message has an unknown member `id`", "null"},

      {kRequest, "[1]", "the request must be an object {id, cmd, args}", "null"},
      {kRequest, R"({"id":3})", "the request has no `cmd`", "3"},
      {kRequest, R"({"id":"a","cmd":7})", "the request's `cmd` must be a string", R"("a")"},
      // The id is kept even when the fault comes before it.
      {kRequest, R"({"cmd":null,"id":"late"})", "the request's `cmd` must be a string", R"("late")"},
      {kRequest, R"({"id":4,"cmd":"x","args":[]})", "the request's `args` must be an object", "4"},
      {kRequest, R"({"id":5,"cmd":"x","arg":{}})", "the request has an unknown member `arg`", "5"},
      {kRequest, R"({"cmd":"x","ID":6})", "the request has an unknown member `ID`", "null"},
  };
  for (const auto& c : cases) {
    const std::string shown = c.text.value_or("(no JSON)");
    try {
      read_command_message(c.text, c.form);
      ADD_FAILURE() << "accepted " << shown;
    } catch (const CommandMessageError& e) {
      EXPECT_EQ(e.what(), c.error) << shown;
      EXPECT_EQ(to_json_text(e.id()), c.id) << shown;
    }
  }
}

TEST(CommandMessage, RefusesTextThatIsNotOneJsonValue) {
  for (const auto& form : {kBridge, kRequest}) {
    const std::string prefix = std::string(form.name) + " is not valid JSON (";
    for (const char* text : {"", "{", R"({"cmd":"app_info"} x)", R"({"cmd":"a","cmd":"b"})", R"({"id":1,"id":2})"}) {
      try {
        read_command_message(std::string(text), form);
        ADD_FAILURE() << "accepted " << text;
      } catch (const CommandMessageError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(prefix)) << e.what();
        EXPECT_TRUE(e.id().is_null()) << text;
      }
    }
  }
}

}  // namespace
}  // namespace vuvi
