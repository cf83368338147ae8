#pragma once
// JSON as the core writes and strictly reads it.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vuvi {

using Json = nlohmann::ordered_json;

// Compact JSON in the members' own order; doubles in the shortest form that
// reads back to the same value, non-finite numbers as null.
std::string to_json_text(const Json& value);

// Parses one JSON document and nothing after it (white space aside). Throws
// vuvi::Error when the text is not JSON, has trailing text or repeats a
// member name inside one object.
Json parse_strict_json(std::string_view text);

}  // namespace vuvi
