#pragma once
// The system package's update step, run as root (through pkexec):
//   install-update PACKAGE.deb SIGNATURE.minisig
// Root trusts nothing the caller says about the package. Both files are
// opened without following any link and must be regular files; the package
// is copied into a folder only root can enter, and that copy must carry a
// signature by the key built into this program, be this program's package
// and be newer than this build before it is installed.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vuvi::updater {

struct RootInstallSettings {
  std::string public_key_base64;  // the build's own; empty: nothing is installed
  std::string package_name;       // the Debian package this program ships as
  std::string installed_version;  // this build's version
  // Root's alone (0700, owned by the running user): made when missing,
  // tightened when looser. No part of the path may be a link.
  std::filesystem::path work_dir;
  // Installs the checked copy; answers the installer's exit status and
  // writes its complaints to `err`.
  std::function<int(const std::filesystem::path& copy, std::ostream& err)> install;
};

// Exit statuses besides 0 (installed) and the installer's own.
inline constexpr int root_install_usage = 2;
inline constexpr int root_install_failed = 1;  // the work folder or the copy could not be made
// The package did not pass root's checks; the last line of the standard
// error says why, after "install-update: ".
inline constexpr int root_install_refused = 65;

// Where the installed step keeps its copy.
extern const char* const root_install_work_dir;

// `args` are the arguments after the program's name. Every message goes to
// `err` as one line beginning "install-update: ".
int run_root_install(const RootInstallSettings& settings, const std::vector<std::string>& args, std::ostream& err);

// The real installer: apt-get, which also brings new dependencies.
int install_with_apt(const std::filesystem::path& copy, std::ostream& err);

}  // namespace vuvi::updater
