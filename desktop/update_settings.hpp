#pragma once
// The updater's configuration: the build's update endpoint and signing key,
// and where this copy of the program runs from.
#include <filesystem>

#include "updater.hpp"

namespace vuvi::desktop {

// The running program's own file, read at start: an install may replace the
// file while the program runs.
std::filesystem::path running_executable();

// For the program at `executable`. Without a manifest URL (the default of
// development builds) updates are off. Downloads are kept in "updates" in
// the application data directory; without one the work directory is left
// empty and the update service refuses to start.
updater::UpdaterConfig update_config(const std::filesystem::path& executable);

}  // namespace vuvi::desktop
