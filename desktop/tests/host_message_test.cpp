/*
 * Checks the parser for messages addressed to the host program: command names, their arguments and
 * the limits on the token. Accepted messages are read back from the returned HostRequest; refused
 * ones go through a helper that turns the thrown Error into text, so that tables can compare exact
 * wording. One test reads the page's TypeScript source and compares its command list with the
 * host's, so a new command has to be added on both sides.
 */
#include "host_message.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "vuvi/error.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi::desktop {
namespace {

// Gives the text of the Error thrown, or "(accepted)" when there is none, which equals no expected
// message and so fails the row. Exceptions of other types pass through to the test.
std::string refusal(std::optional<std::string> text) {
  try {
    parse_host_request(text);
  } catch (const Error& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(HostMessage, ReadsEveryCommandOfTheTable) {
  for (std::size_t i = 0; i < kHostCommandNames.size(); ++i) {
    const std::string name(kHostCommandNames[i]);
    // A new command that requires arguments needs its own case here, or the loop below fails on it
    // with a missing argument.
    const std::string args = name == "token_set" ? R"({"token":"t"})" : "{}";
    HostRequest request = parse_host_request(R"({"cmd":")" + name + R"(","args":)" + args + "}");
    // The enum's values must follow the order of kHostCommandNames: the name at index i has to
    // parse to the command whose value is i.
    EXPECT_EQ(static_cast<std::size_t>(request.command), i) << name;
    EXPECT_EQ(host_command_name(request.command), name);
  }
  // `args` may be left out where a command takes none.
  EXPECT_EQ(parse_host_request(R"({"cmd":"window_close"})").command, HostCommand::window_close);
}

// The page's wrapper (ui/src/core/host.ts) and the host must name the same
// commands, or a call the page makes would fail only at run time.
TEST(HostMessage, TableMatchesTheInterfaceWrapper) {
  std::ifstream file(VUVI_HOST_WRAPPER_TS);
  ASSERT_TRUE(file) << VUVI_HOST_WRAPPER_TS;
  std::stringstream text;
  text << file.rdbuf();
  // Named because `list` keeps iterators into this string; a temporary would be gone before
  // list[1] is read.
  const std::string source = text.str();
  std::smatch list;
  // Captures what lies between the brackets, line breaks included, up to the first `]`. A type
  // annotation between the name and the `=` would stop the match.
  ASSERT_TRUE(std::regex_search(source, list, std::regex(R"(HOST_COMMAND_NAMES\s*=\s*\[([^\]]*)\])")));
  std::set<std::string> page;
  const std::string body = list[1];
  // Finds names in single quotes made of lower-case letters and underscores. A name written
  // otherwise is left out of the set and shows up as a difference. The iterator below refers to
  // both `quoted` and `body`, so the two must outlive the loop.
  const std::regex quoted(R"('([a-z_]+)')");
  for (std::sregex_iterator it(body.begin(), body.end(), quoted), end; it != end; ++it) {
    page.insert((*it)[1]);
  }
  // As sets, the lists may differ in order, and a name repeated on the page's side goes unnoticed.
  const std::set<std::string> host(kHostCommandNames.begin(), kHostCommandNames.end());
  EXPECT_EQ(page, host);
}

TEST(HostMessage, RefusesBadMessagesCommandsAndArguments) {
  // Command names match with their case, and null counts as a value given: a missing `token` and
  // `"token":null` are refused with different texts.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      // The message's shape is the core bridge's.
      {std::nullopt, "the bridge message is not a JSON value"},
      {R"(["window_close"])", "the bridge message must be an object {cmd, args}"},
      {R"({"cmd":"window_close","arg":{}})", "the bridge message has an unknown member `arg`"},
      {R"({"cmd":"token_get","args":"x"})", "the bridge message's `args` must be an object"},
      // Only the host's own commands; a core command is not one of them.
      {R"({"cmd":"window_fullscreen","args":{}})", "unknown host command `window_fullscreen`"},
      {R"({"cmd":"app_info","args":{}})", "unknown host command `app_info`"},
      {R"({"cmd":"","args":{}})", "unknown host command ``"},
      {R"({"cmd":"Window_Close","args":{}})", "unknown host command `Window_Close`"},
      // Commands without arguments refuse any.
      {R"({"cmd":"window_minimize","args":{"animate":true}})",
       "command `window_minimize`: unknown argument `animate`"},
      {R"({"cmd":"token_get","args":{"token":"x"}})", "command `token_get`: unknown argument `token`"},
      {R"({"cmd":"update_install","args":{"version":"1.0"}})",
       "command `update_install`: unknown argument `version`"},
      // token_set takes exactly one string.
      {R"({"cmd":"token_set","args":{}})", "command `token_set`: missing argument `token`"},
      {R"({"cmd":"token_set"})", "command `token_set`: missing argument `token`"},
      {R"({"cmd":"token_set","args":{"token":null}})",
       "command `token_set`: argument `token` must be a string, not null"},
      {R"({"cmd":"token_set","args":{"token":42}})",
       "command `token_set`: argument `token` must be a string, not an integer"},
      {R"({"cmd":"token_set","args":{"token":"t","remember":true}})",
       "command `token_set`: unknown argument `remember`"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(refusal(text), expected) << text.value_or("(no JSON)");
  }
}

std::string token_set_message(const std::string& token) {
  // dump() quotes and escapes the token, so quotes and control characters reach the token check.
  // Pasted in raw, they would already fail as bad JSON.
  return R"({"cmd":"token_set","args":{"token":)" + Json(token).dump() + "}}";
}

TEST(HostMessage, ChecksTheToken) {
  const std::string longest(kMaxTokenBytes, 'a');
  // The last token shows that control characters must be sought in decoded characters, not bytes:
  // U+0442 is D1 82 in UTF-8, and 82 on its own would look like a C1 control.
  const std::string accepted[] = {
      "0123abcdef",
      longest,
      "with space and symbols !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
      "caf\u00e9 \u0442\u043e\u043a\u0435\u043d",  // no control characters, just not ASCII
  };
  for (const auto& token : accepted) {
    HostRequest request = parse_host_request(token_set_message(token));
    EXPECT_EQ(request.command, HostCommand::token_set);
    EXPECT_EQ(request.token, token);
  }

  const std::string prefix = "command `token_set`: ";
  // U+00E9 takes two bytes in UTF-8, so 4095 letters plus this one make 4096 characters but 4097
  // bytes, one too many. The token with a NUL is built with its length, 4, to keep the character
  // after it.
  const std::pair<std::string, std::string> refused[] = {
      {"", "the token is empty"},
      {longest + "a", "the token is longer than 4096 bytes"},
      // Multi-byte characters count in bytes.
      {std::string(kMaxTokenBytes - 1, 'a') + "\u00e9", "the token is longer than 4096 bytes"},
      {"abc\ndef", "the token holds a control character"},
      {"abc\r", "the token holds a control character"},
      {"\tabc", "the token holds a control character"},
      {std::string("ab\0c", 4), "the token holds a control character"},
      {"abc\x7f", "the token holds a control character"},
      {"abc\u0085", "the token holds a control character"},  // NEXT LINE, a C1 control
      {"abc\u009f", "the token holds a control character"},
  };
  for (const auto& [token, expected] : refused) {
    EXPECT_EQ(refusal(token_set_message(token)), prefix + expected) << Json(token).dump();
  }
  // U+00A0 follows the C1 block: no control character.
  EXPECT_EQ(parse_host_request(token_set_message("a\u00a0b")).token, "a\u00a0b");
}

}  // namespace
}  // namespace vuvi::desktop
