/*
 * Installs an update package for a caller who is not trusted, by checking a private copy instead
 * of the caller's file. run_root_install checks the arguments and turns exceptions into exit
 * statuses, while install_checked does the work in a fixed order. It opens both caller files,
 * parses the signature, copies the package into the work folder, verifies that copy, reads its
 * name and version, and hands it to settings.install. The verification, the control fields and the
 * installer use the copy's path, so a later change to the caller's file has no effect. Refused
 * marks failures blamed on the caller's input, and other exceptions count as failures of the step
 * itself.
 */
#include "root_install.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string_view>

#include "minisign.hpp"
#include "package_install.hpp"
#include "program_run.hpp"
#include "temp_file.hpp"
#include "updater.hpp"

namespace vuvi::updater {

namespace fs = std::filesystem;

// A const at namespace scope has internal linkage by default; the extern declaration in the header
// is what makes this definition visible to other sources.
const char* const root_install_work_dir = "/var/lib/kalveron-vuvi/updates";

namespace {

// Absolute paths, so which program runs as root does not hang on a PATH search.
const std::string apt_get = "/usr/bin/apt-get";
const std::string dpkg_deb = "/usr/bin/dpkg-deb";
constexpr std::string_view message_prefix = "install-update: ";
// 16384 bytes. It bounds how much a caller can make root hold in memory for a text that should be
// a few lines.
constexpr std::size_t signature_limit = 16 * 1024;
// Used both to name new copies, such as update-Ab12Cd.deb, and to recognise old ones in
// remove_stale_copies. If the two uses drift apart, leftovers are no longer swept.
const std::string copy_prefix = "update-";
const std::string copy_suffix = ".deb";
// Copies a killed run left behind; younger ones may be another run's.
constexpr auto stale_after = std::chrono::hours(24);

// The caller's package or signature is not one root installs.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Sole owner of one file descriptor, with -1 meaning none. It can be moved but not copied, because
// two owners would close the same number twice, and by then that number may belong to another
// file.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// Reads errno at the moment of the call, so use it before anything else can overwrite the failed
// call's error.
std::string reason() { return std::strerror(errno); }

// A failure to open `name` in the folder `at` (reached as `path`), in the
// words the caller needs: a folder opened without following links fails on
// a link with ENOTDIR, a file with ELOOP.
std::string open_failure(int at, const std::string& name, const fs::path& path) {
  // Saved first, because fstatat below sets errno itself when it fails.
  int error = errno;
  struct stat st {};
  if ((error == ELOOP || error == ENOTDIR) && fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return path.string() + (S_ISLNK(st.st_mode) ? " is a symbolic link" : " is not a folder");
  }
  return path.string() + ": " + std::strerror(error);
}

// The folder at the absolute, plain `dir`, each component opened without
// following a link. Missing components are made 0700 when `make` is set.
template <class Failure>
Fd open_folder(const fs::path& dir, bool make) {
  // The walk starts at the root and opens each name relative to the folder already held. For
  // /var/lib/x it opens var in /, lib in that, then x in that, so swapping a parent during the
  // walk cannot redirect the steps already taken. O_NOFOLLOW on the whole path at once would guard
  // just its last component. Failure selects how the error is reported: Refused for a caller's
  // path, std::runtime_error for the work folder.
  Fd at(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!at) throw Failure("/: " + reason());
  fs::path walked = "/";
  for (const fs::path& part : dir.relative_path()) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") throw Failure(dir.string() + " is not a plain path");
    walked /= name;
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(at.get(), name.c_str(), flags);
    if (fd < 0 && errno == ENOENT && make) {
      // EEXIST means someone else made the entry since the openat. That is accepted, because the
      // second openat still insists on a real folder.
      if (mkdirat(at.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
        throw Failure("could not make " + walked.string() + ": " + reason());
      }
      fd = openat(at.get(), name.c_str(), flags);
    }
    if (fd < 0) throw Failure(open_failure(at.get(), name, walked));
    // The new descriptor is already open here, so the move assignment can close the parent it was
    // opened from.
    at = Fd(fd);
  }
  return at;
}

// The caller's file, for reading, if it is a regular file reached through
// no link. It is opened as a bare path first and checked: opening a FIFO
// or a device to read can block or set something off.
Fd open_callers_file(const fs::path& path, const std::string& what) {
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") throw Refused(what + " " + path.string() + " names no file");
  Fd folder = open_folder<Refused>(path.parent_path(), false);
  // With O_PATH, O_NOFOLLOW does not fail on a link but yields a handle to the link itself, which
  // is why S_ISLNK is tested below.
  Fd handle(openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!handle) throw Refused(what + " could not be opened: " + open_failure(folder.get(), name, path));
  struct stat found {};
  if (fstat(handle.get(), &found) != 0) throw Refused(what + " could not be read: " + path.string() + ": " + reason());
  if (S_ISLNK(found.st_mode)) throw Refused(what + " " + path.string() + " is a symbolic link");
  if (!S_ISREG(found.st_mode)) throw Refused(what + " " + path.string() + " is not a regular file");
  // The very file checked above, now open for reading.
  std::string self = "/proc/self/fd/" + std::to_string(handle.get());
  // Opening through /proc/self/fd reaches the file the handle refers to, even if its name now
  // points elsewhere. The device and inode comparison below confirms that it is the same file.
  Fd file(open(self.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (!file || fstat(file.get(), &opened) != 0) {
    throw Refused(what + " could not be read: " + path.string() + ": " + reason());
  }
  if (opened.st_dev != found.st_dev || opened.st_ino != found.st_ino || !S_ISREG(opened.st_mode)) {
    throw Refused(what + " " + path.string() + " changed while it was opened");
  }
  return file;
}

// Reads once: a read error or more than `limit` bytes is the caller's file's fault.
std::string read_small(const Fd& file, std::size_t limit, const std::string& what) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Refused(what + " could not be read: " + reason());
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    // Tested after each chunk, so at most one buffer beyond the limit is ever held.
    if (text.size() > limit) throw Refused(what + " is larger than " + std::to_string(limit) + " bytes");
  }
}

// write may take fewer bytes than asked, so the loop advances past what was accepted until nothing
// is left. Failures are plain runtime errors because root's disk, not the caller's package, is at
// fault.
void write_all(int fd, const char* bytes, std::size_t size, const fs::path& copy) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("could not write " + copy.string() + ": " + reason());
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void copy_package(const Fd& from, const TempFile& to) {
  std::vector<char> chunk(1 << 16);
  std::uint64_t total = 0;
  for (;;) {
    ssize_t n = read(from.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Refused("the update package could not be read: " + reason());
    if (n == 0) return;
    total += static_cast<std::uint64_t>(n);
    // Counted from the bytes really read and tested before writing, so a file that grows during
    // the copy cannot push the copy past the limit.
    if (total > max_package_size) {
      throw Refused("the update package is larger than " + std::to_string(max_package_size) + " bytes");
    }
    write_all(to.fd(), chunk.data(), static_cast<std::size_t>(n), to.path());
  }
}

// Root's work folder: owned by us and by nobody else's reach.
Fd open_work_dir(const fs::path& dir) {
  if (!dir.is_absolute()) throw std::runtime_error("the update folder " + dir.string() + " is not an absolute path");
  Fd folder = open_folder<std::runtime_error>(dir, true);
  struct stat st {};
  if (fstat(folder.get(), &st) != 0) throw std::runtime_error("could not check " + dir.string() + ": " + reason());
  // Checked before the mode: root may chmod a folder it does not own, but that would leave its
  // owner able to loosen it again.
  if (st.st_uid != geteuid()) throw std::runtime_error(dir.string() + " belongs to another user");
  // The mask includes the setuid, setgid and sticky bits, so 0755 and 01700 are both reset to
  // 0700. fchmod acts on the folder that was opened, not on whatever the path names now.
  if ((st.st_mode & 07777) != 0700 && fchmod(folder.get(), 0700) != 0) {
    throw std::runtime_error("could not make " + dir.string() + " private: " + reason());
  }
  return folder;
}

// Deletes old copies by name pattern and modification time. It works on a duplicate descriptor
// because closedir closes the one it was given, and the caller's must stay open. An entry dated in
// the future gives a negative age and is kept.
void remove_stale_copies(const Fd& folder) {
  // A failure here only costs tidiness.
  int fd = dup(folder.get());
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  const auto now = std::chrono::system_clock::now();
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(copy_prefix) || !name.ends_with(copy_suffix)) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (now - std::chrono::system_clock::from_time_t(st.st_mtime) > stale_after) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

// Anything the shared checks throw about the copy is a refusal.
template <class F>
auto refusing(F&& check) {
  // Refused derives from std::runtime_error, so it must be caught first to pass through unchanged.
  // Exceptions of other types, such as std::bad_alloc, are left alone and end as
  // root_install_failed.
  try {
    return check();
  } catch (const Refused&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw Refused(e.what());
  }
}

struct ControlFields {
  std::string package, version;
};

// Read off root's own copy, and only once its signature has verified.
ControlFields control_fields(const fs::path& deb) {
  // Asked for two fields, dpkg-deb prints each as "Name: value", which the loop below relies on.
  // LC_ALL=C keeps its messages untranslated.
  ProgramResult result = run_program({dpkg_deb, "--field", deb.string(), "Package", "Version"},
                                     {.environment = {"LC_ALL=C"}});
  if (result.exit_code != 0) {
    std::string detail = last_line(result.error_tail);
    throw Refused("the update package is not a Debian package" + (detail.empty() ? "" : ": " + detail));
  }
  ControlFields fields;
  std::string_view rest = result.output;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    // Both prefixes are 9 characters long. A field that is absent stays empty, and an empty
    // package name is later reported as "unnamed".
    if (line.starts_with("Package: ")) fields.package = line.substr(9);
    if (line.starts_with("Version: ")) fields.version = line.substr(9);
  }
  return fields;
}

// The signature and key are parsed before the work folder is touched, so malformed ones leave
// nothing behind. Verification must come before control_fields, which lets dpkg-deb parse the
// package.
int install_checked(const RootInstallSettings& settings, const fs::path& package_path,
                    const fs::path& signature_path, std::ostream& err) {
  Fd package = open_callers_file(package_path, "the update package");
  Fd signature_file = open_callers_file(signature_path, "the update signature");
  MinisignSignature signature = refusing([&] {
    return parse_signature(read_small(signature_file, signature_limit, "the update signature"));
  });
  if (settings.public_key_base64.empty()) throw Refused("this build carries no update key, so it installs no update");
  MinisignPublicKey key = refusing([&] { return parse_public_key(settings.public_key_base64); });

  Fd folder = open_work_dir(settings.work_dir);
  remove_stale_copies(folder);
  // Root's copy is the only thing checked and installed; it goes with this guard.
  TempFile copy(settings.work_dir / (copy_prefix + "XXXXXX" + copy_suffix), static_cast<int>(copy_suffix.size()),
                "could not write in " + settings.work_dir.string());
  copy_package(package, copy);
  // Closes the writing descriptor only; the file stays until the guard goes out of scope, which is
  // after the installer has returned.
  copy.close();

  refusing([&] { verify_file(copy.path(), signature, key); });
  ControlFields control = control_fields(copy.path());
  if (control.package != settings.package_name) {
    throw Refused("the update package is " + (control.package.empty() ? "unnamed" : control.package) + ", not " +
                  settings.package_name);
  }
  if (!Updater::is_newer(control.version, settings.installed_version)) {
    throw Refused("the update package's version " + control.version + " is not newer than the installed " +
                  settings.installed_version);
  }
  return settings.install(copy.path(), err);
}

}  // namespace

int run_root_install(const RootInstallSettings& settings, const std::vector<std::string>& args, std::ostream& err) {
  auto say = [&](const std::string& line) { err << message_prefix << line << '\n' << std::flush; };
  if (args.size() != 2 || !fs::path(args[0]).is_absolute() || !fs::path(args[1]).is_absolute()) {
    say("usage: install-update PACKAGE.deb SIGNATURE.minisig (both absolute paths)");
    return root_install_usage;
  }
  // Calling an empty std::function would throw, so this is settled before any file is opened.
  if (!settings.install) {
    say("no installer is set");
    return root_install_failed;
  }
  try {
    return install_checked(settings, args[0], args[1], err);
  } catch (const Refused& e) {
    say(e.what());
    return root_install_refused;
  } catch (const std::exception& e) {
    say(e.what());
    return root_install_failed;
  }
}

// The copy's path is absolute, and its slash is what makes apt-get take it as a local file instead
// of a package name. Normal output goes straight to this program's standard output, while the tail
// of the errors is written once apt-get has ended.
int install_with_apt(const fs::path& copy, std::ostream& err) {
  ProgramOptions options;
  options.stdout_fd = STDOUT_FILENO;
  options.environment = {"DEBIAN_FRONTEND=noninteractive"};
  ProgramResult result = run_program({apt_get, "install", "-y", copy.string()}, options);
  err << result.error_tail << std::flush;
  return result.exit_code;
}

}  // namespace vuvi::updater
