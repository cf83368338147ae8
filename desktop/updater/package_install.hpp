#pragma once
// Installing a verified package the way this copy of the program was
// installed: a user's tarball install gets its executable replaced in
// place; the system package is handed to the package installer.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace vuvi::updater {

enum class PackageKind { tarball, deb };

// By the file's first bytes; throws for anything else.
PackageKind package_kind(const std::filesystem::path& file);
const char* package_extension(PackageKind kind);

enum class InstallKind { tarball, system };

// The system package puts the program in /usr/bin; any other place the
// user can write to is a tarball install.
InstallKind install_kind(const std::filesystem::path& executable);

// Takes <top>/bin/<executable name> (or bin/<name>) out of the .tar.gz,
// writes it beside the executable, keeps the current one as "<exe>.old" and
// renames the new one over it. On failure the executable is untouched.
void install_from_tarball(const std::filesystem::path& package, const std::filesystem::path& executable);

// "<exe>.old", removed once the new executable has started.
std::filesystem::path previous_executable(const std::filesystem::path& executable);

using ProgramRunner = std::function<ProgramResult(const std::vector<std::string>&)>;

// The system package's install helper (install-update.sh, shipped in the
// .deb). It runs as root, copies the package into a folder only root can
// write, checks that the copy's SHA-256 is the one given and installs the
// copy with apt-get, so the bytes installed are the bytes that verified even
// if the user's file changes meanwhile.
extern const char* const deb_install_helper;
// The helper's exit status when the copy is not the verified package.
inline constexpr int deb_helper_changed = 65;

// The helper's command for the verified package with this SHA-256 (64 hex
// digits), through pkexec unless we are root already.
std::vector<std::string> deb_install_command(const std::filesystem::path& package, const std::string& sha256,
                                             bool as_root);
void install_deb(const std::filesystem::path& package, const std::string& sha256, bool as_root,
                 const ProgramRunner& run);

}  // namespace vuvi::updater
