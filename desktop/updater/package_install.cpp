/*
 * Puts a package in place in one of two ways. install_from_tarball lists the archive, picks one
 * member, unpacks it into a temporary file beside the executable, keeps the current executable
 * under its .old name and renames the new file over it. install_deb runs the root helper and turns
 * its exit status into a message for the user. package_kind and install_kind supply the facts for
 * choosing between the two, but the choice is the caller's. No signature is checked here, so the
 * tarball path relies on the caller having verified the package.
 */
#include "package_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "root_install.hpp"
#include "temp_file.hpp"

namespace vuvi::updater {

namespace fs = std::filesystem;

namespace {

// Full paths are needed because run_program starts programs without searching PATH.
const std::string tar_program = "/usr/bin/tar";
const std::string pkexec_program = "/usr/bin/pkexec";
// pkexec's answers when the administrator password was not given.
constexpr int pkexec_dismissed = 126;
constexpr int pkexec_not_authorized = 127;

[[noreturn]] void system_error(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Falls back to the status when tar printed nothing: a tar ended by signal 9 reads "tar exit
// status 137".
std::string tar_error(const ProgramResult& result) {
  std::string line = last_line(result.error_tail);
  return line.empty() ? "tar exit status " + std::to_string(result.exit_code) : line;
}

// The one member that is the executable: bin/<name> one level down or at the top.
std::string executable_member(const std::string& listing, const std::string& name) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    std::string member = listing.substr(at, end - at);
    at = end + 1;
    std::string_view path = member;
    while (path.starts_with("./")) path.remove_prefix(2);
    std::string suffix = "bin/" + name;
    if (path == suffix) {
      // Kept as tar printed it, with any leading "./", because extraction must name the member
      // exactly as it is stored.
      found.push_back(member);
    } else if (path.ends_with("/" + suffix)) {
      // What stands before "/bin/<name>" must be a single directory. For the name "vuvi",
      // "app-1.2/bin/vuvi" has 16 characters, so the first 16 - 8 - 1 = 7 give "app-1.2" and it
      // counts; "a/b/bin/vuvi", "/bin/vuvi" and "../bin/vuvi" do not.
      auto top = path.substr(0, path.size() - suffix.size() - 1);
      if (!top.empty() && top.find('/') == std::string_view::npos && top != "..") found.push_back(member);
    }
  }
  if (found.empty()) throw std::runtime_error("the update tarball holds no bin/" + name);
  // With two candidates the choice would be a guess, and a member stored twice would be written
  // twice into the same output.
  if (found.size() > 1) throw std::runtime_error("the update tarball holds more than one bin/" + name);
  return found.front();
}

// A rename is a change to the directory, so the directory itself must be synced for it to survive
// a power loss.
void sync_directory(const fs::path& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the rename is already done; a failed sync only weakens crash safety
  close(fd);
}

}  // namespace

PackageKind package_kind(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Exactly the length of the longer mark below: 8 characters of ar header and 13 of
  // "debian-binary". A shorter or unopened file leaves a smaller gcount and so matches neither
  // mark unless its few bytes are gzip's.
  char head[21] = {};
  in.read(head, sizeof head);
  std::string_view bytes(head, static_cast<std::size_t>(in.gcount()));
  if (bytes.starts_with("\x1f\x8b")) return PackageKind::tarball;
  if (bytes.starts_with("!<arch>\ndebian-binary")) return PackageKind::deb;
  throw std::runtime_error("the update package is neither a .tar.gz nor a .deb");
}

const char* package_extension(PackageKind kind) { return kind == PackageKind::tarball ? ".tar.gz" : ".deb"; }

InstallKind install_kind(const fs::path& executable) {
  std::error_code ec;
  // Links are resolved first, so a link in a home folder that leads to /usr/bin counts as the
  // system package.
  fs::path exe = fs::weakly_canonical(executable, ec);
  if (ec) exe = executable;
  fs::path dir = exe.parent_path();
  // The directory's permission is what counts, as replacing a file by rename writes to the
  // directory. /usr/bin is tested by name because root could write there too.
  if (dir == "/usr/bin" || access(dir.c_str(), W_OK) != 0) return InstallKind::system;
  return InstallKind::tarball;
}

fs::path previous_executable(const fs::path& executable) {
  fs::path old = executable;
  old += ".old";
  return old;
}

void install_from_tarball(const fs::path& package, const fs::path& executable) {
  std::error_code ec;
  // Works on the target of a link, so the link survives the update. The target's file name also
  // decides which member is looked for.
  fs::path exe = fs::canonical(executable, ec);
  if (ec) throw std::runtime_error("the program to update was not found: " + executable.string());
  std::string name = exe.filename().string();
  fs::path dir = exe.parent_path();
  // Keeps tar's messages untranslated, since its last error line ends up in our own.
  const ProgramOptions plain{.environment = {"LC_ALL=C"}};

  ProgramResult listing = run_program({tar_program, "-tzf", package.string()}, plain);
  if (listing.exit_code != 0) throw std::runtime_error("the update tarball could not be read: " + tar_error(listing));
  std::string member = executable_member(listing.output, name);

  // The new executable, removed unless it is renamed into place.
  TempFile fresh(dir / ("." + name + ".new-XXXXXX"), 0, "could not write beside " + exe.string());

  ProgramOptions to_file = plain;
  // tar writes straight into the temporary file, so the limit on collected output applies to the
  // listing but not to the executable.
  to_file.stdout_fd = fresh.fd();
  ProgramResult extract =
      run_program({tar_program, "-xzOf", package.string(), "--no-wildcards", "--", member}, to_file);
  if (extract.exit_code != 0)
    throw std::runtime_error("the update tarball could not be unpacked: " + tar_error(extract));

  struct stat now {
  }, before{};
  if (fstat(fresh.fd(), &now) != 0) system_error("could not check the new executable");
  if (now.st_size == 0) throw std::runtime_error("the update tarball's bin/" + name + " is empty");
  if (stat(exe.c_str(), &before) != 0) system_error("could not read " + exe.string());
  // Keeps the permission bits and drops the file type: 0100755 becomes 0755.
  if (fchmod(fresh.fd(), before.st_mode & 07777) != 0) system_error("could not set the new executable's mode");
  // The contents must be on disk before the rename, or a crash could leave the program's name on
  // an incomplete file.
  if (fsync(fresh.fd()) != 0) system_error("could not write the new executable");

  // The old executable stays reachable until the new one has started.
  fs::path old = previous_executable(exe);
  // link fails when its target exists, so a leftover from an earlier update goes first. An error
  // here is ignored because the link or copy below would then report the trouble.
  fs::remove(old, ec);
  // The second name holds on to the old file when the rename replaces the first. Where hard links
  // are not possible, a copy does the same job.
  if (link(exe.c_str(), old.c_str()) != 0) {
    fs::copy_file(exe, old, fs::copy_options::overwrite_existing, ec);
    if (ec) throw std::runtime_error("could not keep the current executable as " + old.string() + ": " + ec.message());
  }
  try {
    fresh.move_to(exe, "could not replace " + exe.string());
  } catch (const std::exception&) {
    // The update did not happen, so the extra name for the current executable goes again.
    fs::remove(old, ec);
    throw;
  }
  sync_directory(dir);
}

const char* const deb_install_helper = "/usr/libexec/kalveron-vuvi/install-update";

namespace {

// Symbolic links resolved on our side; whatever is left is plain.
std::string resolved(const fs::path& file) {
  std::error_code ec;
  fs::path path = fs::weakly_canonical(fs::absolute(file), ec);
  // If resolving fails, the path is only tidied as text, and links in it remain.
  return (ec ? fs::absolute(file).lexically_normal() : path).string();
}

// Drops the helper's own name: "install-update: bad key" is shown as "bad key".
std::string root_step_reason(const ProgramResult& result) {
  std::string line = last_line(result.error_tail);
  constexpr std::string_view prefix = "install-update: ";
  if (line.starts_with(prefix)) line.erase(0, prefix.size());
  return line.empty() ? "the package did not pass the install step's checks" : line;
}

}  // namespace

std::vector<std::string> deb_install_command(const fs::path& package, const fs::path& signature, bool as_root) {
  std::vector<std::string> argv;
  if (!as_root) argv.push_back(pkexec_program);
  argv.emplace_back(deb_install_helper);
  argv.push_back(resolved(package));
  argv.push_back(resolved(signature));
  return argv;
}

void install_deb(const fs::path& package, const fs::path& signature, bool as_root, const ProgramRunner& run) {
  std::vector<std::string> argv = deb_install_command(package, signature, as_root);
  ProgramResult result;
  try {
    result = run(argv);
  } catch (const std::exception& e) {
    std::string command;
    // Skips pkexec at index 0, because the suggested command uses sudo in its place. As root there
    // is no pkexec to skip.
    for (std::size_t i = as_root ? 0 : 1; i < argv.size(); ++i) command += (command.empty() ? "" : " ") + argv[i];
    throw std::runtime_error(std::string("the package installer could not start (") + e.what() +
                             "); install the update with: sudo " + command);
  }
  if (result.exit_code == 0) return;
  // These two numbers are pkexec's only when it was run; as root they come from the helper and
  // fall through to the general message.
  if (!as_root && (result.exit_code == pkexec_dismissed || result.exit_code == pkexec_not_authorized)) {
    throw std::runtime_error("the update was not installed: administrator authorisation was not given");
  }
  if (result.exit_code == root_install_refused) {
    throw std::runtime_error("the update was not installed: " + root_step_reason(result));
  }
  std::string detail = last_line(result.error_tail);
  throw std::runtime_error("the package installer failed with exit status " + std::to_string(result.exit_code) +
                           (detail.empty() ? std::string() : ": " + detail));
}

}  // namespace vuvi::updater
