/*
 * Writes JSON values as compact text and parses text more strictly than the JSON library does by
 * itself. Writing walks the value recursively and appends to a single string, treating strings and
 * floating-point numbers separately. Parsing watches the parser's events for repeated member names
 * and throws Error for those as well as for bad syntax.
 */
#include "vuvi/json_text.hpp"

#include <charconv>
#include <cmath>
#include <set>
#include <vector>

#include "vuvi/error.hpp"

namespace vuvi {

namespace {

void append_string(std::string& out, const std::string& text) {
  // nlohmann's own escaping; invalid UTF-8 becomes U+FFFD rather than failing.
  out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void append_double(std::string& out, double value) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same double, at
  // most 24 characters, so the buffer suffices. 0.1 gives "0.1" and 1.0 gives "1", without a
  // fraction.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void append_value(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        append_value(out, member);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        append_value(out, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::number_float:
      append_double(out, value.get<double>());
      return;
    case Json::value_t::discarded:
    case Json::value_t::binary:
      out += "null";
      return;
    default:  // null, booleans, integers
      out += value.dump();
      return;
  }
}

}  // namespace

std::string to_json_text(const Json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

Json parse_strict_json(std::string_view text) {
  // One set of member names per open object, innermost last.
  std::vector<std::set<std::string>> open_objects;
  bool duplicate = false;
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        // Every object gets its own set, so {"a":{"a":1}} is accepted while {"a":1,"a":2} sets the
        // flag. The set is dropped at the object's end, which brings the enclosing object's names
        // back to the top.
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) {
          duplicate = true;
        }
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      default:
        break;
    }
    // True keeps the value in the result; the callback only watches and filters nothing.
    return true;
  };
  Json result;
  try {
    result = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const Json::parse_error& e) {
    throw Error(std::string("invalid JSON: ") + e.what());
  }
  // Checked only after the parse, so a syntax error anywhere in the text is reported in preference
  // to a repeated name.
  if (duplicate) throw Error("invalid JSON: a member name is repeated");
  return result;
}

}  // namespace vuvi
