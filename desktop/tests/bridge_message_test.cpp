/*
 * Checks the parser that splits the page's message text into a command name and an arguments
 * object. Well-formed text must yield both parts; other text must throw an Error, whose wording is
 * compared in full or, for broken JSON, by its opening words.
 */
#include "bridge_message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vuvi/error.hpp"

namespace vuvi::desktop {
namespace {

TEST(BridgeMessage, ReadsCommandAndArguments) {
  BridgeMessage m = parse_bridge_message(R"({"cmd":"poll_drone","args":{"addresses":["10.0.0.2"],"b":1}})");
  EXPECT_EQ(m.cmd, "poll_drone");
  // Member order is kept as the page wrote it.
  EXPECT_EQ(to_json_text(m.args), R"({"addresses":["10.0.0.2"],"b":1})");

  // Left out and null differ: a missing `args` becomes an empty object, while `"args":null` is
  // refused in the next test.
  BridgeMessage bare = parse_bridge_message(R"({"cmd":"app_info"})");
  EXPECT_EQ(bare.cmd, "app_info");
  EXPECT_TRUE(bare.args.is_object());
  EXPECT_TRUE(bare.args.empty());
}

TEST(BridgeMessage, RefusesMalformedMessages) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "the bridge message is not a JSON value"},
      {R"("app_info")", "the bridge message must be an object {cmd, args}"},
      {R"([{"cmd":"app_info"}])", "the bridge message must be an object {cmd, args}"},
      {R"({"args":{}})", "the bridge message has no `cmd`"},
      {R"({"cmd":7})", "the bridge message's `cmd` must be a string"},
      {R"({"cmd":"app_info","args":null})", "the bridge message's `args` must be an object"},
      {R"({"cmd":"app_info","args":["x"]})", "the bridge message's `args` must be an object"},
      {R"({"cmd":"discover_drone","arg":{"address":"10.0.0.2"}})", "the bridge message has an unknown member `arg`"},
  };
  for (const auto& [text, expected] : cases) {
    try {
      parse_bridge_message(text);
      // Reached when nothing was thrown. The failure is recorded without ending the test, so the
      // remaining rows still run.
      ADD_FAILURE() << "accepted " << text.value_or("(no JSON)");
    } catch (const Error& e) {
      // `expected` is a std::string, which makes this a comparison of text and not of pointers.
      EXPECT_EQ(e.what(), expected) << text.value_or("(no JSON)");
    }
  }
}

// The four texts are empty, cut short, followed by extra text, and an object naming `cmd` twice.
// The last must be refused too, not settled by keeping one of the two.
TEST(BridgeMessage, RefusesTextThatIsNotOneJsonValue) {
  for (const char* text : {"", "{", R"({"cmd":"app_info"} x)", R"({"cmd":"a","cmd":"b"})"}) {
    try {
      parse_bridge_message(std::string(text));
      ADD_FAILURE() << "accepted " << text;
    } catch (const Error& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("the bridge message is not valid JSON (")) << e.what();
    }
  }
}

}  // namespace
}  // namespace vuvi::desktop
