/*
 * Makes the material the updater tests work on: minisign keys and signatures, Debian packages,
 * tarballs, temporary folders and an in-process replacement for the root install step. Signatures
 * are computed by libsodium with a random key pair for each signer, so they can go through the
 * updater's own parser and verifier. The package builders run dpkg-deb and tar and answer the
 * finished file's bytes, ready to be signed or served. Failed system calls and programs that are
 * checked here throw std::runtime_error, which ends the test instead of letting it run on broken
 * material.
 */
#include "test_signer.hpp"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "package_install.hpp"
#include "program_run.hpp"
#include "root_install.hpp"

namespace vuvi::updater::test {

namespace fs = std::filesystem;

std::string base64(std::string_view bytes) {
  // The computed length has room for a terminating NUL: 3 bytes become 4 characters, so the string
  // starts at 5 and is cut to 4 below.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string release_comment(const std::string& name) { return "timestamp:1754000000\tfile:" + name + "\thashed"; }

TestSigner::TestSigner() {
  // Has to come before the key generation. A repeated call answers 1, not an error, so one process
  // can make many signers.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  crypto_sign_keypair(public_key_, secret_key_);
  randombytes_buf(key_id_.data(), key_id_.size());
}

// Makes a fresh random key pair first and then replaces only the id. Its signatures get past a
// comparison of key ids but fail against the real public key.
TestSigner::TestSigner(const KeyId& claimed_id) : TestSigner() { key_id_ = claimed_id; }

std::string TestSigner::public_key_base64() const {
  // The minisign layout: a two-letter algorithm tag, the 8-byte key id and the 32-byte key, 42
  // bytes or 56 base64 characters.
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
  raw.append(reinterpret_cast<const char*>(public_key_), sizeof public_key_);
  return base64(raw);
}

std::string TestSigner::sign(std::string_view bytes, bool prehashed, const std::string& trusted_comment) const {
  std::string message(bytes);
  // The prehashed form signs the 64-byte unkeyed BLAKE2b digest in place of the content; the tag
  // chosen below must agree with this, as it tells the reader which of the two was signed.
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    message.assign(reinterpret_cast<const char*>(digest), sizeof digest);
  }
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret_key_);
  std::string sig_line = prehashed ? "ED" : "Ed";
  sig_line.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
  sig_line.append(reinterpret_cast<const char*>(signature), sizeof signature);

  // The second signature covers the first one's raw bytes followed by the trusted comment. An
  // edited comment, or one taken from another signature, therefore no longer verifies.
  std::string global_message(reinterpret_cast<const char*>(signature), sizeof signature);
  global_message += trusted_comment;
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                       global_message.size(), secret_key_);

  return "untrusted comment: signature from minisign secret key\n" + base64(sig_line) +
         "\ntrusted comment: " + trusted_comment + "\n" +
         base64(std::string_view(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
}

TempDir::TempDir() {
  // mkdtemp replaces the Xs in this very buffer, so afterwards the string holds the name of the
  // new folder.
  std::string pattern = (fs::temp_directory_path() / "vuvi-updater-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code keeps the destructor from throwing over files it cannot
  // remove.
  fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream out;
  // For an empty file this sets the output stream's fail bit, but str() still answers the right,
  // empty, text.
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& file, std::string_view bytes, fs::perms perms) {
  fs::create_directories(file.parent_path());
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
  }
  // Replaces the whole mode. The default is owner read and write, so a file that is to be run
  // needs its execute bits passed in.
  fs::permissions(file, perms);
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char sum[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(sum, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char text[sizeof sum * 2 + 1];
  sodium_bin2hex(text, sizeof text, sum, sizeof sum);
  // The hex text ends in a NUL, which is why the buffer is 65 characters for a 32-byte sum.
  return text;
}

std::string deb_bytes(std::string_view payload) {
  return "!<arch>\ndebian-binary   1754000000  0     0     100644  4         `\n2.0\n" + std::string(payload);
}

std::string make_deb(const fs::path& out, const std::string& package, const std::string& version,
                     std::string_view payload) {
  fs::path root = out;
  // Appends to the file name instead of adding a path segment: "x.deb" is staged in "x.deb.root"
  // beside it.
  root += ".root";
  fs::remove_all(root);
  write_file(root / "DEBIAN" / "control",
             "Package: " + package + "\nVersion: " + version +
                 "\nArchitecture: all\nMaintainer: Test <test@example.com>\nDescription: test package\n");
  // dpkg-deb refuses a control folder with unsuitable permissions, so the mode is set to 0755
  // whatever the umask gave.
  fs::permissions(root / "DEBIAN", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  write_file(root / "usr" / "share" / "doc" / package / "payload", payload);
  ProgramResult built = run_program({"/usr/bin/dpkg-deb", "--root-owner-group", "-Zgzip", "-z1", "--build",
                                     root.string(), out.string()},
                                    {.environment = {"LC_ALL=C"}});
  // Cleared before the exit code is looked at, so a failed build leaves no staging folder either.
  fs::remove_all(root);
  if (built.exit_code != 0) throw std::runtime_error("dpkg-deb --build failed: " + built.error_tail);
  return read_file(out);
}

HelperStandIn::HelperStandIn(std::string public_key_base64)
    : public_key_(std::move(public_key_base64)), work_dir_(dir_.path() / "var" / "lib" / "kalveron-vuvi") {}

ProgramResult HelperStandIn::run(const std::vector<std::string>& argv, bool overwrite_while_installing) {
  std::vector<std::string> args = argv;
  if (!args.empty() && args.front() == "/usr/bin/pkexec") args.erase(args.begin());
  // Any other command ends the test here, so a passing run also shows that the updater called the
  // helper.
  if (args.empty() || args.front() != deb_install_helper) throw std::runtime_error("not the install helper's command");
  args.erase(args.begin());

  RootInstallSettings settings;
  settings.public_key_base64 = public_key_;
  settings.package_name = "kalveron-vuvi";
  settings.installed_version = "0.1.45";
  settings.work_dir = work_dir_;
  // Takes the place of apt-get. copy_ is set only here and not cleared between runs, so apt_ran()
  // tells whether any run of this object got this far.
  settings.install = [&](const fs::path& copy, std::ostream&) {
    // Overwrites the user's file before the copy is read: bytes_ then shows whether the copy is
    // independent of it.
    if (overwrite_while_installing && !args.empty()) write_file(args.front(), "swapped while installing");
    copy_ = copy;
    bytes_ = read_file(copy);
    modes_.clear();
    for (const fs::path& file : {copy.parent_path(), copy}) {
      struct stat st {};
      if (lstat(file.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + file.string());
      std::ostringstream line;
      // The mask drops the file type and keeps the permission bits, printed in octal; the owner is
      // decimal. A 0600 file of root gives "600 0".
      line << std::oct << (st.st_mode & 07777) << std::dec << ' ' << st.st_uid << '\n';
      modes_ += line.str();
    }
    return apt_status;
  };
  std::ostringstream err;
  int status = run_root_install(settings, args, err);
  return ProgramResult{status, "", err.str()};
}

std::string make_tarball(const fs::path& root, const fs::path& out) {
  std::vector<std::string> argv = {"/usr/bin/tar", "-czf", out.string(), "-C", root.string()};
  std::vector<std::string> names;
  // Naming the entries one by one keeps a leading "./" out of the member names, and sorting them
  // makes the order independent of the file system's.
  for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  argv.insert(argv.end(), names.begin(), names.end());
  ProgramResult result = run_program(argv);
  if (result.exit_code != 0) throw std::runtime_error("tar failed: " + result.error_tail);
  return read_file(out);
}

std::string listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

}  // namespace vuvi::updater::test
