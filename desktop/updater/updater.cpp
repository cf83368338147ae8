/*
 * Finds, downloads and installs a newer release of the running program. check() turns the manifest
 * into an offer, download() turns an offer into a verified package recorded in held_, and
 * install() consumes held_. The later steps verify again instead of relying on the earlier ones.
 * The held file is deleted after a successful install, when a newer download replaces it, or when
 * the updater is destroyed.
 */
#include "updater.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "http_transfer.hpp"
#include "minisign.hpp"
#include "package_install.hpp"
#include "release_manifest.hpp"
#include "signed_offer.hpp"
#include "temp_file.hpp"

namespace vuvi::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t manifest_limit = 64 * 1024;
constexpr long manifest_time_limit_ms = 10'000;
// Downloads a crash left behind are cleared after a day; younger ones may
// belong to another running copy of the program.
constexpr auto stale_after = std::chrono::hours(24);
// Shared by partial downloads, held packages and signature files: remove_stale_downloads()
// recognises leftovers by this prefix alone.
const std::string package_prefix = "kalveron-vuvi-update-";
const std::string part_suffix = ".part";
const std::string signature_suffix = ".minisig";

// Everything about an offer that can be judged before its package is
// downloaded: our key signed the trusted comment, the comment names the
// offered file at the offered version, and the package comes over https.
void require_trustworthy_offer(const MinisignSignature& signature, const MinisignPublicKey& key,
                               const std::string& url, const std::string& version) {
  // Must come first: the next call relies on what the trusted comment says, which means nothing
  // until its signature has been checked.
  verify_trusted_comment(signature, key);
  require_signed_offer(signature, url, version);
  require_secure_url(url, "the update package");
}

// Throws on the two mismatched pairs, a .deb for a tarball install and a tarball for a system
// install.
void require_installable(PackageKind kind, const fs::path& executable) {
  InstallKind install = install_kind(executable);
  if (install == InstallKind::tarball && kind != PackageKind::tarball) {
    throw std::runtime_error("the update package is a .deb, but this copy runs from a tarball install");
  }
  if (install == InstallKind::system && kind != PackageKind::deb) {
    throw std::runtime_error("the update package is a tarball, but this copy was installed as a system package");
  }
}

// write() may take fewer bytes than asked, so the loop resumes at done: if 100 of 300 bytes go
// out, the next call starts at offset 100 with 200 left. An interrupted call is repeated
// unchanged.
void write_text(TempFile& file, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(file.fd(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("could not write " + file.path().string() + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  file.close();
}

// Best effort: a missing or unreadable directory sets ec, and the loop ends without an error for
// the caller.
void remove_stale_downloads(const fs::path& dir) {
  std::error_code ec;
  auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with(package_prefix)) continue;
    // Kept apart from ec, which ends the loop: one entry that vanishes or cannot be deleted must
    // not stop the rest from being cleared.
    std::error_code time_ec;
    auto written = it->last_write_time(time_ec);
    if (!time_ec && now - written > stale_after) fs::remove(it->path(), time_ec);
  }
}

// On the two named architectures the answer is fixed at build time; elsewhere the running kernel
// is asked.
std::string machine_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  utsname name{};
  return uname(&name) == 0 ? name.machine : "unknown";
#endif
}

}  // namespace

struct Updater::Held {
  fs::path file;
  MinisignSignature signature;
  std::string signature_text;  // the .minisig root checks the package against on its own
};

// The clean-up reads config_ because the parameter has already been moved from.
Updater::Updater(UpdaterConfig config) : config_(std::move(config)) { remove_stale_downloads(config_.work_dir); }

Updater::~Updater() {
  if (held_) {
    // The error_code overload keeps a failed delete from throwing out of the destructor.
    std::error_code ec;
    fs::remove(held_->file, ec);
  }
}

std::optional<UpdateOffer> Updater::check() {
  if (config_.manifest_url.empty()) return std::nullopt;
  ReleaseManifest manifest = parse_release_manifest(
      fetch_text(config_.manifest_url, manifest_limit, manifest_time_limit_ms, "the release manifest"));
  // Pieces compare as numbers: 0.1.100 is newer than 0.1.45. An equal version, or one with a
  // non-numeric piece, yields no offer.
  if (!is_newer(manifest.version, config_.current_version)) return std::nullopt;
  auto entry = manifest.platforms.find(config_.platform);
  if (entry == manifest.platforms.end()) return std::nullopt;
  require_trustworthy_offer(parse_signature(entry->second.signature), parse_public_key(config_.public_key_base64),
                            entry->second.url, manifest.version);
  return UpdateOffer{manifest.version, manifest.notes, manifest.pub_date, entry->second.url, entry->second.signature};
}

void Updater::download(const UpdateOffer& offer, const std::function<void(const DownloadEvent&)>& on_event) {
  MinisignPublicKey key = parse_public_key(config_.public_key_base64);
  MinisignSignature signature = parse_signature(offer.signature);
  // The offer is handed in by the caller, so it is judged again before any network traffic.
  require_trustworthy_offer(signature, key, offer.url, offer.version);

  std::error_code ec;
  fs::create_directories(config_.work_dir, ec);
  if (ec)
    throw std::runtime_error("could not make the update folder " + config_.work_dir.string() + ": " + ec.message());
  // A download in progress; deleted unless it becomes the held package.
  TempFile part(config_.work_dir / (package_prefix + "XXXXXX" + part_suffix), static_cast<int>(part_suffix.size()),
                "could not write in the update folder " + config_.work_dir.string());
  download_to(offer.url, part.fd(), max_package_size, on_event);
  // From here on the package is reached by path, no longer through this descriptor.
  part.close();

  // Verification precedes package_kind(), so the format is only examined on bytes the key has
  // signed.
  verify_file(part.path(), signature, key);
  PackageKind kind = package_kind(part.path());
  require_installable(kind, config_.executable);

  fs::path final_path = part.path();
  // Only the ".part" ending changes; the prefix stays, so a package left by a crash is still found
  // by the stale clean-up.
  final_path.replace_extension(package_extension(kind));
  part.move_to(final_path, "could not keep the update package");
  // The older package goes only now, after every step that can reject the new one; a failed delete
  // is ignored.
  if (held_) fs::remove(held_->file, ec);
  held_ = std::make_unique<Held>(Held{final_path, signature, offer.signature});
}

void Updater::install() {
  if (!held_) throw std::runtime_error("no verified update is waiting to be installed");
  // Checked again: only bytes that verify right now are installed.
  verify_file(held_->file, held_->signature, parse_public_key(config_.public_key_base64));
  require_installable(package_kind(held_->file), config_.executable);
  if (install_kind(config_.executable) == InstallKind::tarball) {
    install_from_tarball(held_->file, config_.executable);
  } else {
    ProgramRunner run = config_.run_installer;
    if (!run) {
      // The root step comes with the system package; without it nothing installs safely.
      if (access(deb_install_helper, X_OK) != 0) {
        throw std::runtime_error(std::string("the update cannot be installed: ") + deb_install_helper + " is missing");
      }
      run = [](const std::vector<std::string>& argv) { return run_program(argv); };
    }
    // Root checks the package again, from a copy of its own, against this signature.
    TempFile signature(config_.work_dir / (package_prefix + "XXXXXX" + signature_suffix),
                       static_cast<int>(signature_suffix.size()),
                       "could not write in the update folder " + config_.work_dir.string());
    write_text(signature, held_->signature_text);
    // The signature file is a local of this block, so it outlives the call that needs its path.
    install_deb(held_->file, signature.path(), geteuid() == 0, run);
  }
  std::error_code ec;
  // Reached only if installing did not throw, so a failed install leaves the package held for
  // another try. The file goes before the reset because its path lives in held_.
  fs::remove(held_->file, ec);
  held_.reset();
}

void Updater::finish_previous_install(const fs::path& executable) {
  std::error_code ec;
  // Resolves symbolic links, so the clean-up looks in the directory that really contains the
  // executable.
  fs::path exe = fs::canonical(executable, ec);
  if (ec) return;
  fs::remove(previous_executable(exe), ec);
  // A replacement that was being written when the program stopped.
  std::string unfinished = "." + exe.filename().string() + ".new-";
  // For an executable named "app" this matches names starting with ".app.new-". Constructing the
  // iterator sets ec afresh, so a failed removal above does not skip the loop.
  for (fs::directory_iterator it(exe.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(unfinished)) {
      std::error_code remove_ec;
      fs::remove(it->path(), remove_ec);
    }
  }
}

// Any install kind other than tarball gets the "-deb" ending, for example "linux-aarch64-deb".
std::string Updater::platform_for(const fs::path& executable) {
  return "linux-" + machine_name() + (install_kind(executable) == InstallKind::tarball ? "-tar" : "-deb");
}

}  // namespace vuvi::updater
