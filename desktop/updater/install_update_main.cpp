// install-update: the system package's root step of an update (see
// root_install.hpp). pkexec starts it with the action
// com.kalveron.vuvi.install-update, whose prompt names this program.
#include <stdlib.h>
#include <sys/stat.h>

#include <iostream>
#include <string>
#include <vector>

#include "root_install.hpp"

// Build settings: the key the updater itself trusts and this build's version.
#ifndef VUVI_UPDATE_PUBLIC_KEY
#error "VUVI_UPDATE_PUBLIC_KEY must be defined by the build"
#endif
#ifndef VUVI_VERSION
#error "VUVI_VERSION must be defined by the build"
#endif

int main(int argc, char** argv) {
  umask(077);
  // Nothing of the caller's environment reaches dpkg or apt.
  clearenv();
  setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);

  vuvi::updater::RootInstallSettings settings;
  settings.public_key_base64 = VUVI_UPDATE_PUBLIC_KEY;
  settings.package_name = "kalveron-vuvi";
  settings.installed_version = VUVI_VERSION;
  settings.work_dir = vuvi::updater::root_install_work_dir;
  settings.install = vuvi::updater::install_with_apt;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return vuvi::updater::run_root_install(settings, args, std::cerr);
}
