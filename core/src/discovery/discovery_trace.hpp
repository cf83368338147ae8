#pragma once
// Progress lines of the gateway search, on standard error while
// KALVERON_LINK_TRACE is set.
#include <chrono>
#include <string>
#include <string_view>

namespace vuvi {

// Writes "[discovery] {message}" when the variable is present; looked up each time.
void discovery_trace(std::string_view message);

// "1.5s", "412.75ms", "7µs", "250ns": the largest unit that fits, the
// fraction's trailing zeros left out.
std::string format_elapsed(std::chrono::nanoseconds elapsed);

}  // namespace vuvi
