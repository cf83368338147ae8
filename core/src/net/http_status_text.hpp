#pragma once
// How a rejected HTTP status is written for the operator.
#include <string>

namespace vuvi {

// "{code} {reason}" with the registered reason phrase, "403 Forbidden";
// a code without one gives "{code} Unknown Status".
std::string http_status_text(long code);

// Whether `code` is a success status (200 to 299).
inline bool is_success_status(long code) { return code >= 200 && code <= 299; }

}  // namespace vuvi
