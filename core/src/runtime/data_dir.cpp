/*
 * Derives the data directory's path from the environment without creating it, or gives nothing
 * when no base is set.
 */
#include "vuvi/data_dir.hpp"

#include <cstdlib>

#include "vuvi/app_identity.hpp"

namespace vuvi {

std::optional<std::filesystem::path> app_data_dir() {
  std::filesystem::path base;
  // A variable that is set but empty counts as unset.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return base / std::string(kAppId);
}

}  // namespace vuvi
