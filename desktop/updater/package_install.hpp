#pragma once
// Installing a verified package the way this copy of the program was
// installed: a user's tarball install gets its executable replaced in
// place; the system package is handed to the package installer.
#include <cstdint>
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

// The largest package the updater downloads and root copies.
inline constexpr std::uint64_t max_package_size = std::uint64_t{512} * 1024 * 1024;

// The system package's root step (root_install.hpp, built into the .deb as
// this program). It checks the package on its own, from a copy only root
// can reach, against the key built into it, so a file changed or swapped in
// the user's folder after the updater's check is never installed.
extern const char* const deb_install_helper;

// The root step's command for the package and its .minisig file, through
// pkexec unless we are root already. Both paths are resolved here: root
// follows no link in them.
std::vector<std::string> deb_install_command(const std::filesystem::path& package,
                                             const std::filesystem::path& signature, bool as_root);
void install_deb(const std::filesystem::path& package, const std::filesystem::path& signature, bool as_root,
                 const ProgramRunner& run);

}  // namespace vuvi::updater
