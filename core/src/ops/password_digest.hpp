#pragma once
// The drone password travels only as a digest in the URL path.
#include <optional>
#include <string>

namespace vuvi {

// 32 lower-case hexadecimal MD5 digits of the password's UTF-8 bytes; no
// password is the empty one.
std::string password_digest(const std::optional<std::string>& password);

}  // namespace vuvi
