#pragma once
// The release tag and build date read from a drone's free-form build text,
// for example "Mar 13 2025 10:22:01 stable build" or "flight 2.1 [RC-7]".
#include <optional>
#include <string>
#include <string_view>

namespace vuvi {

// The tag in brackets, else the text after a leading "Mon D YYYY hh:mm" or
// "YYYY-MM-DD", else the whole trimmed text; nothing when that is empty.
std::optional<std::string> build_tag(std::string_view build);

// "YYYY-MM-DD" from a leading ISO date or a leading "Mon D YYYY" (years 2000
// to 2100); nothing otherwise. The day is not checked against the month.
std::optional<std::string> build_date(std::string_view build);

}  // namespace vuvi
