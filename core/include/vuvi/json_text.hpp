#pragma once
// JSON as the core writes and strictly reads it.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "vuvi/json_members.hpp"

namespace vuvi {

// Members keep their order; finding or adding one never scans the object.
using Json = nlohmann::basic_json<JsonMembers>;

// Compact JSON in the members' own order; doubles in the shortest form that
// reads back to the same value, non-finite numbers as null.
std::string to_json_text(const Json& value);

// Parses one JSON document and nothing after it (white space aside). Throws
// vuvi::Error ("invalid JSON: ...") when the text is not JSON, has trailing
// text, holds a number too large for a double or repeats a member name inside
// one object. Linear in the text.
Json parse_strict_json(std::string_view text);

}  // namespace vuvi
