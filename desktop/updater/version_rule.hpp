#pragma once
#include <string_view>

namespace vuvi::updater {

// Both versions read under the version rule (see Updater::is_newer) and
// neither is newer: "v1.2", "1.2" and "1.2.0" are the same version.
bool same_version(std::string_view a, std::string_view b);

}  // namespace vuvi::updater
