#pragma once
// Test fixtures: a minisign key pair made on the spot (the real .pub and
// .minisig text formats), temporary folders and small file helpers.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "minisign.hpp"
#include "program_run.hpp"

namespace vuvi::updater::test {

std::string base64(std::string_view bytes);

// The trusted comment minisign writes by default for a prehashed signature
// of the file `name`.
std::string release_comment(const std::string& name);

class TestSigner {
 public:
  TestSigner();
  // Another key that claims the given key id.
  explicit TestSigner(const KeyId& claimed_id);

  const KeyId& key_id() const { return key_id_; }
  // The second line of the .pub file.
  std::string public_key_base64() const;
  // A full .minisig text over `bytes`: "ED" signs their BLAKE2b-512 hash,
  // "Ed" the bytes themselves.
  std::string sign(std::string_view bytes, bool prehashed,
                   const std::string& trusted_comment = "timestamp:1754000000\tfile:package") const;
  // A release signature: prehashed, with minisign's default comment for `name`.
  std::string sign_release(std::string_view bytes, const std::string& name) const {
    return sign(bytes, true, release_comment(name));
  }

 private:
  KeyId key_id_{};
  unsigned char public_key_[32]{};
  unsigned char secret_key_[64]{};
};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view bytes,
                std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);

// SHA-256 of `bytes`, 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

// A minimal well-formed .deb head followed by `payload`.
std::string deb_bytes(std::string_view payload);

// A real Debian package (dpkg-deb --build) of `package` at `version`
// carrying `payload` in one file, written to `out`; answers its bytes.
std::string make_deb(const std::filesystem::path& out, const std::string& package, const std::string& version,
                     std::string_view payload = "");

// The system package's root step, run in this process for the argument
// vector of deb_install_command (pkexec left out), trusting `public_key` and
// taking the installed version to be 0.1.45. Its work folder is a temporary
// one and apt-get is replaced by a recorder of what it was asked to install:
// the copy, its bytes and the modes of that file and its folder.
class HelperStandIn {
 public:
  explicit HelperStandIn(std::string public_key_base64);
  // `overwrite_while_installing`: the recorder first overwrites the user's
  // package file, as another process could while apt-get runs.
  ProgramResult run(const std::vector<std::string>& argv, bool overwrite_while_installing = false);
  bool apt_ran() const { return !copy_.empty(); }
  const std::filesystem::path& installed_copy() const { return copy_; }
  const std::string& installed_bytes() const { return bytes_; }
  const std::string& modes() const { return modes_; }  // "<folder mode> <uid>\n<file mode> <uid>\n"
  const std::filesystem::path& work_dir() const { return work_dir_; }
  int apt_status = 0;  // what the recorder answers

 private:
  TempDir dir_;
  std::string public_key_;
  std::filesystem::path work_dir_;
  std::filesystem::path copy_;
  std::string bytes_, modes_;
};

// A .tar.gz of everything under `root`, member names relative to it.
std::string make_tarball(const std::filesystem::path& root, const std::filesystem::path& out);

// The names in `dir`, sorted.
std::string listing(const std::filesystem::path& dir);

}  // namespace vuvi::updater::test
