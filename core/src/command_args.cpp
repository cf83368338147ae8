/*
 * Gives command handlers typed access to a JSON object of arguments and turns a wrong shape into
 * an Error naming the command and the argument. Required readers go through member(), which throws
 * when the name is absent; the optional ones look the name up themselves and treat absence and
 * null alike. Wrong types from both kinds end in fail_type, so their messages share one form.
 * Members that no reader asks for go unreported.
 */
#include "vuvi/command_args.hpp"

#include <limits>

#include "vuvi/error.hpp"

namespace vuvi {

namespace {

// The phrases complete "must be ..., not ...". Signed and unsigned storage read the same, as the
// difference means nothing to a caller.
std::string json_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_float: return "a number with a fraction";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    default: return "an unknown value";
  }
}

}  // namespace

CommandArgs::CommandArgs(std::string_view command, Json args) : command_(command), args_(std::move(args)) {
  // Empty argument text reaches this point as null, so a command without arguments gets an empty
  // object.
  if (args_.is_null()) args_ = Json::object();
  if (!args_.is_object()) {
    throw Error("command `" + command_ + "`: arguments must be a JSON object, not " + json_type_name(args_));
  }
}

// The reference points into args_ and lives no longer than this object. A member that is present
// but null is returned, so a required reader refuses it for its type and not as missing.
const Json& CommandArgs::member(std::string_view name) const {
  auto it = args_.find(name);
  if (it == args_.end()) {
    throw Error("command `" + command_ + "`: missing argument `" + std::string(name) + "`");
  }
  return *it;
}

// Does not return, so callers use the value right after their check. For lists and maps `found` is
// the offending element: ["a", 3] gives "must be an array of strings, not an integer".
void CommandArgs::fail_type(std::string_view name, std::string_view expected, const Json& found) const {
  throw Error("command `" + command_ + "`: argument `" + std::string(name) + "` must be " +
              std::string(expected) + ", not " + json_type_name(found));
}

std::string CommandArgs::string(std::string_view name) const {
  const Json& value = member(name);
  if (!value.is_string()) fail_type(name, "a string", value);
  return value.get<std::string>();
}

std::optional<std::string> CommandArgs::optional_string(std::string_view name) const {
  auto it = args_.find(name);
  if (it == args_.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) fail_type(name, "a string or null", *it);
  return it->get<std::string>();
}

std::vector<std::string> CommandArgs::string_list(std::string_view name) const {
  const Json& value = member(name);
  if (!value.is_array()) fail_type(name, "an array of strings", value);
  std::vector<std::string> list;
  list.reserve(value.size());
  for (const Json& element : value) {
    if (!element.is_string()) fail_type(name, "an array of strings", element);
    list.push_back(element.get<std::string>());
  }
  return list;
}

bool CommandArgs::boolean(std::string_view name) const {
  const Json& value = member(name);
  if (!value.is_boolean()) fail_type(name, "a boolean", value);
  return value.get<bool>();
}

std::uint16_t CommandArgs::u16(std::string_view name) const {
  const Json& value = member(name);
  // A non-negative number may be stored signed when it was built from a C++ int and not parsed, so
  // both storages pass. -1 is refused here, and so is 3.0, which is stored as a float.
  if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    fail_type(name, "an unsigned 16-bit integer", value);
  }
  auto number = value.get<std::uint64_t>();
  // Checked before the cast, which would turn 65536 into 0.
  if (number > std::numeric_limits<std::uint16_t>::max()) {
    throw Error("command `" + command_ + "`: argument `" + std::string(name) + "` must be at most 65535, not " +
                std::to_string(number));
  }
  return static_cast<std::uint16_t>(number);
}

std::optional<std::uint64_t> CommandArgs::optional_u64(std::string_view name) const {
  auto it = args_.find(name);
  if (it == args_.end() || it->is_null()) return std::nullopt;
  // An integer literal beyond 64 bits is parsed as a float, so it is refused here and does not
  // wrap.
  if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0)) {
    fail_type(name, "an unsigned integer or null", *it);
  }
  return it->get<std::uint64_t>();
}

std::map<std::string, std::string> CommandArgs::string_map(std::string_view name) const {
  const Json& value = member(name);
  if (!value.is_object()) fail_type(name, "an object of strings", value);
  // The result is sorted by key; the order of the members in the JSON is lost.
  std::map<std::string, std::string> map;
  for (const auto& [key, member_value] : value.items()) {
    if (!member_value.is_string()) fail_type(name, "an object of strings", member_value);
    map.emplace(key, member_value.get<std::string>());
  }
  return map;
}

// Returns the position of the exact, case-sensitive match, so the caller's order of `choices`
// gives the number its meaning. The list of choices is spelled out first because both refusals
// quote it.
std::size_t CommandArgs::one_of(std::string_view name, std::span<const std::string_view> choices) const {
  std::string expected = "one of ";
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) expected += ", ";
    expected += choices[i];
  }
  const Json& value = member(name);
  if (!value.is_string()) fail_type(name, expected, value);
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == text) return i;
  }
  // The value is quoted as JSON so that control characters stay visible.
  throw Error("command `" + command_ + "`: argument `" + std::string(name) + "` must be " + expected + ", not " +
              Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace vuvi
