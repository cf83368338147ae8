#pragma once
// The names of the operations an operator runs on one drone, as the
// `drone_op` command takes them.
#include <array>
#include <string_view>

namespace vuvi {

inline constexpr std::array<std::string_view, 9> kDroneOpNames = {
    "passwordUnlock", "passwordSet", "passwordClear", "pubOpen", "pubClose",
    "sdLock",         "sdUnlock",    "reboot",        "shutdown",
};

}  // namespace vuvi
