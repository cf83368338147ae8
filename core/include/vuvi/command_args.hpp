#pragma once
// Reads a command's named arguments. A missing or mistyped argument throws
// vuvi::Error naming the command and the argument, before the command runs.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vuvi/json_text.hpp"

namespace vuvi {

class CommandArgs {
 public:
  // `args` must be a JSON object; null counts as no arguments.
  CommandArgs(std::string_view command, Json args);

  std::string string(std::string_view name) const;
  // Null or absent gives nothing; any other type is an error.
  std::optional<std::string> optional_string(std::string_view name) const;
  std::vector<std::string> string_list(std::string_view name) const;
  bool boolean(std::string_view name) const;
  std::uint16_t u16(std::string_view name) const;
  std::optional<std::uint64_t> optional_u64(std::string_view name) const;
  // An object whose members are all strings.
  std::map<std::string, std::string> string_map(std::string_view name) const;
  // A string that must equal one of `choices`; gives that choice's index.
  std::size_t one_of(std::string_view name, std::span<const std::string_view> choices) const;

  const Json& raw() const { return args_; }
  const std::string& command() const { return command_; }

 private:
  const Json& member(std::string_view name) const;  // throws when missing
  [[noreturn]] void fail_type(std::string_view name, std::string_view expected, const Json& found) const;

  std::string command_;
  Json args_;
};

}  // namespace vuvi
