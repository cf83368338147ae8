#pragma once
// Values put into a URL query by the core.
#include <string>
#include <string_view>

namespace vuvi {

// Percent-encodes every byte but ASCII letters, digits, "-", "_", "." and ":",
// so the value can neither end the query, add a parameter nor reach the path.
std::string encode_query_value(std::string_view value);

}  // namespace vuvi
