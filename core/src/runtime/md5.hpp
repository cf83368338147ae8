#pragma once
// MD5 digests, as drones expect them for passwords and the flight-records portal
// for its login signature. Not used for anything that needs a secure hash.
#include <string>
#include <string_view>

namespace vuvi {

// 32 lower-case hexadecimal digits of the MD5 digest of `bytes`.
std::string md5_hex(std::string_view bytes);

}  // namespace vuvi
