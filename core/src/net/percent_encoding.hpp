#pragma once
// Percent-encoding of bytes put into a URL, with the sets of the URL Standard
// for the URL parser and the stricter sets the core's own requests use.
#include <cstdint>
#include <string>
#include <string_view>

namespace vuvi {

// Which bytes are encoded. Control bytes, space... every byte outside 0x20 to
// 0x7E is in every set.
enum class PercentEncodeSet : std::uint8_t {
  // The URL Standard's sets, as the URL parser applies them.
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  // One path segment: the path set and "/", "\" and "%", which would split
  // the segment or be read as an escape.
  path_segment,
  // A value of the core's own queries: all but ASCII letters, digits, "-",
  // "_", "." and ":", so it can neither end the query, add a parameter nor
  // reach the path.
  query_value,
  // All but RFC 3986's unreserved characters (letters, digits, "-", ".",
  // "_", "~").
  all_but_unreserved,
};

// Upper-case hexadecimal escapes ("%2F").
std::string percent_encode(std::string_view bytes, PercentEncodeSet set);
void append_percent_encoded(std::string& out, char byte, PercentEncodeSet set);

// "%" followed by two hexadecimal digits becomes that byte; anything else is
// kept as it is.
std::string percent_decode(std::string_view text);

}  // namespace vuvi
