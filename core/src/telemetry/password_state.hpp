#pragma once
// Whether a drone's on-board web password is set, from its /localrev answer.
#include <optional>
#include <string_view>

namespace vuvi {

// True when the body is JSON whose top-level member `manage` is an object
// with a non-empty string `hash`; false for any other JSON; nothing when the
// body is not JSON at all. A repeated member counts by its last value.
std::optional<bool> password_set_from(std::string_view body);

}  // namespace vuvi
