#pragma once
// A drone's identity key: 32 hexadecimal characters served by its agent.
#include <optional>
#include <string>
#include <string_view>

namespace vuvi {

// The key in an `/hkey` answer body: decoded as UTF-8, trimmed, exactly 32
// ASCII hexadecimal digits; returned in lower case. Anything else is no key.
std::optional<std::string> identity_key_from_body(std::string_view body);

}  // namespace vuvi
