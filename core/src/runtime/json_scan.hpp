#pragma once
// Reading a drone's JSON answer event by event, keeping only the members a
// reader looks at. Nothing is built for the parts it skips, so a deeply nested
// or huge answer costs no more than reading its text once.
#include <cstddef>
#include <string>
#include <string_view>

#include "vuvi/json_text.hpp"

namespace vuvi {

// Accepts every event and follows the nesting: `depth` is 0 outside the
// document, 1 inside the top-level container. A reader hides the events it
// cares about and calls these for the nesting.
struct JsonScan {
  std::size_t depth = 0;

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) {
    ++depth;
    return true;
  }
  bool end_object() {
    --depth;
    return true;
  }
  bool start_array(std::size_t) {
    ++depth;
    return true;
  }
  bool end_array() {
    --depth;
    return true;
  }
  bool key(std::string&) { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

// Feeds `text` to `reader`: one JSON value with nothing after it but white
// space. False when the text is not that or the reader refused an event. A
// byte-order mark is refused too: drones never send one.
template <typename Reader>
bool scan_json(std::string_view text, Reader& reader) {
  if (text.starts_with("\xEF\xBB\xBF")) return false;
  return Json::sax_parse(text.begin(), text.end(), &reader);
}

}  // namespace vuvi
