// The help names each command's arguments; the core's argument reader is the
// judge of whether it is right. Every argument is left out and then given a
// value of the wrong type, and the core must complain about exactly that
// argument, in the words for its kind. Arguments before it get harmless
// values of the right type ("" for an address), and never all of them at
// once, so no command gets as far as the network.
#include "command_help.hpp"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <sstream>
#include <string>

#include "vuvi/drone_op_names.hpp"

namespace vuvictl {
namespace {

vuvi::CommandOutcome call(std::string_view name, vuvi::Json args) {
  std::promise<vuvi::CommandOutcome> promise;
  auto future = promise.get_future();
  vuvi::call_command(name, std::move(args), [&](vuvi::CommandOutcome o) { promise.set_value(std::move(o)); });
  return future.get();
}

struct KindFacts {
  vuvi::Json harmless;  // right type, reaches nothing
  vuvi::Json wrong;     // wrong type
  std::string phrase;   // how the core's reader names the type it wanted
};

KindFacts facts_of(ArgKind kind) {
  switch (kind) {
    case ArgKind::text: return {"", 7, "a string"};
    case ArgKind::text_list: return {vuvi::Json::array(), "x", "an array of strings"};
    case ArgKind::text_map: return {vuvi::Json::object(), "x", "an object of strings"};
    case ArgKind::flag: return {false, "x", "a boolean"};
    case ArgKind::port: return {0, "x", "an unsigned 16-bit integer"};
    case ArgKind::op_name: {
      std::string phrase = "one of ";
      for (std::size_t i = 0; i < vuvi::kDroneOpNames.size(); ++i) {
        phrase += (i ? ", " : "") + std::string(vuvi::kDroneOpNames[i]);
      }
      return {std::string(vuvi::kDroneOpNames.front()), 7, phrase};
    }
    case ArgKind::optional_text: return {nullptr, 7, "a string or null"};
    case ArgKind::optional_count: return {nullptr, "x", "an unsigned integer or null"};
  }
  return {};
}

bool may_be_left_out(ArgKind kind) { return kind == ArgKind::optional_text || kind == ArgKind::optional_count; }

TEST(CommandHelp, OneEntryPerCommandInTheCoresOrder) {
  std::vector<std::string_view> helped;
  for (const CommandHelp& command : kCommandHelp) helped.push_back(command.name);
  EXPECT_EQ(helped, vuvi::command_names());
}

TEST(CommandHelp, ArgumentsAreTheOnesTheCoreReads) {
  for (const CommandHelp& command : kCommandHelp) {
    const std::string name(command.name);
    const std::string prefix = "command `" + name + "`: ";
    vuvi::Json before = vuvi::Json::object();
    for (std::size_t i = 0; i < arg_count(command); ++i) {
      const ArgHelp& arg = command.args[i];
      const std::string arg_name(arg.name);
      const KindFacts facts = facts_of(arg.kind);
      SCOPED_TRACE(name + " " + arg_name);

      if (!may_be_left_out(arg.kind)) {
        auto missing = call(name, before);
        EXPECT_FALSE(missing.ok);
        EXPECT_EQ(missing.text, prefix + "missing argument `" + arg_name + "`");
      }
      vuvi::Json mistyped = before;
      mistyped[arg_name] = facts.wrong;
      auto wrong = call(name, mistyped);
      EXPECT_FALSE(wrong.ok);
      EXPECT_EQ(wrong.text.rfind(prefix + "argument `" + arg_name + "` must be " + facts.phrase + ", not ", 0), 0u)
          << wrong.text;

      before[arg_name] = facts.harmless;
    }
  }
}

TEST(CommandHelp, OptionalArgumentsComeAfterTheRequiredOnes) {
  // The probe above leaves optional ones out as "harmless"; a required one
  // after them would then be reached with all before it given.
  for (const CommandHelp& command : kCommandHelp) {
    bool optional_seen = false;
    for (std::size_t i = 0; i < arg_count(command); ++i) {
      if (may_be_left_out(command.args[i].kind)) {
        optional_seen = true;
      } else {
        EXPECT_FALSE(optional_seen) << command.name << " " << command.args[i].name;
      }
    }
  }
}

TEST(CommandHelp, HelpListsEveryCommandWithinTheLineWidth) {
  std::ostringstream out;
  write_help(out);
  const std::string text = out.str();
  std::istringstream lines(text);
  std::string line;
  std::set<std::string> listed;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 79u) << line;
    if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ' && line[2] != '-') {
      listed.insert(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  EXPECT_EQ(listed, std::set<std::string>(vuvi::command_names().begin(), vuvi::command_names().end()));
  EXPECT_NE(text.find("{\"op\": OP, \"address\": string, \"arg\"?: string|null,"), std::string::npos) << text;
}

}  // namespace
}  // namespace vuvictl
