#pragma once
// Text helpers for drone answers.
#include <string>
#include <string_view>

namespace vuvi {

// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD the way
// the WHATWG decoder does (one replacement per maximal invalid subpart).
std::string decode_utf8_lossy(std::string_view bytes);

// Trims Unicode white space (the White_Space property) at both ends of UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace vuvi
