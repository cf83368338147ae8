#pragma once
// Self-update: one JSON release manifest, a package signed with minisign
// against one built-in public key, and an install that matches how this
// copy of the program was installed (a user's tarball or the system .deb).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program_run.hpp"

namespace vuvi::updater {

struct UpdaterConfig {
  std::string manifest_url;          // empty: updates are off, check() answers nullopt
  std::string public_key_base64;     // minisign public key as in a .pub file's second line (base64)
  std::string current_version;       // e.g. "0.1.45"
  std::string platform;              // manifest key of this build, e.g. "linux-x86_64-deb" or "linux-x86_64-tar"
  std::filesystem::path executable;  // the running program (for the tarball install)
  std::filesystem::path work_dir;    // where downloads are held (created if missing)
  // Runs the system package's install helper (its argument vector begins
  // with pkexec unless we are root); empty: run it for real.
  std::function<ProgramResult(const std::vector<std::string>&)> run_installer;
};

struct UpdateOffer {
  std::string version, notes, date, url, signature;
};

enum class DownloadEventKind { started, progress, finished };

// started: the total length (0 when unknown); progress: the length of one chunk.
struct DownloadEvent {
  DownloadEventKind kind;
  std::uint64_t length;
};

class Updater {
 public:
  explicit Updater(UpdaterConfig config);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // All three block; the host runs them off the main thread, one at a time.

  // The newer release this platform is offered, or nullopt. Throws
  // std::runtime_error when the manifest cannot be fetched or read, or when
  // the offer's signature does not name the offered file at the offered
  // version (the manifest is not signed; the signature decides).
  std::optional<UpdateOffer> check();
  // Downloads and verifies the package and holds it for install(); a package
  // held before stays held until the new one has verified. Throws; nothing
  // of a failed download is kept.
  void download(const UpdateOffer& offer, const std::function<void(const DownloadEvent&)>& on_event);
  // Installs the held package; throws when none is held or installing fails.
  void install();

  // The version rule: drop a leading "v", split at dots, every piece a
  // number (else not newer), a missing piece counts as 0, the first
  // difference decides.
  static bool is_newer(std::string_view candidate, std::string_view current);

  // Called once at start: removes what a finished install left beside the
  // executable (the previous executable, kept until the new one started).
  static void finish_previous_install(const std::filesystem::path& executable);

  // The manifest key of a build running from `executable`:
  // "linux-<arch>-tar" for a user's tarball install, "linux-<arch>-deb" for
  // the system package.
  static std::string platform_for(const std::filesystem::path& executable);

 private:
  struct Held;
  UpdaterConfig config_;
  std::unique_ptr<Held> held_;
};

}  // namespace vuvi::updater
