/*
 * Builds the updater's configuration from the build's macros, the program's version, its data
 * directory and the path it runs from.
 */
#include "update_settings.hpp"

#include <string>

#include "vuvi/app_identity.hpp"
#include "vuvi/data_dir.hpp"

// Build settings, from CMake's cache (VUVI_UPDATE_MANIFEST_URL,
// VUVI_UPDATE_PUBLIC_KEY).
#ifndef VUVI_UPDATE_MANIFEST_URL
#error "VUVI_UPDATE_MANIFEST_URL must be defined by the build"
#endif
#ifndef VUVI_UPDATE_PUBLIC_KEY
#error "VUVI_UPDATE_PUBLIC_KEY must be defined by the build"
#endif

namespace vuvi::desktop {

namespace {

constexpr char kUpdatesDirName[] = "updates";

}  // namespace

std::filesystem::path running_executable() {
  std::error_code error;
  // Linux adds " (deleted)" to this link's target once the file is unlinked, so a late read could
  // name no real file. A failed read gives an empty path, not an exception.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

updater::UpdaterConfig update_config(const std::filesystem::path& executable) {
  updater::UpdaterConfig config;
  config.manifest_url = VUVI_UPDATE_MANIFEST_URL;
  config.public_key_base64 = VUVI_UPDATE_PUBLIC_KEY;
  config.current_version = std::string(app_version());
  config.platform = updater::Updater::platform_for(executable);
  config.executable = executable;
  // No error is raised here without a data directory; UpdaterBackend throws at the first step if a
  // manifest URL is set.
  if (auto data_dir = app_data_dir()) config.work_dir = *data_dir / kUpdatesDirName;
  return config;
}

}  // namespace vuvi::desktop
