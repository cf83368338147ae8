// The strict JSON reader every command argument and several drone answers go
// through. What it reads, written compactly, reads back as the same value.
#include "fuzz_input.hpp"
#include "vuvi/error.hpp"
#include "vuvi/json_text.hpp"

namespace {

// Deepest nesting of the text outside strings; the writer recurses, and the
// core never writes documents nested this deep.
std::size_t nesting(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

constexpr std::size_t kRoundTripDepth = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vuvi;
  std::string_view text = fuzz::as_text(data, size);
  Json value;
  try {
    value = parse_strict_json(text);
  } catch (const Error& e) {
    fuzz::require(std::string_view(e.what()).starts_with("invalid JSON: "), "errors read \"invalid JSON: ...\"");
    return 0;
  }
  if (nesting(text) > kRoundTripDepth) return 0;
  std::string written = to_json_text(value);
  Json again;
  try {
    again = parse_strict_json(written);
  } catch (const Error&) {
    fuzz::require(false, "what was read and written reads again");
  }
  fuzz::require(again == value, "reading the written text gives the same value");
  return 0;
}
