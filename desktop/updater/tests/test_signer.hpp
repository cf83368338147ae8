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

// The system package's real install helper, with apt-get replaced by a
// recorder of what it was asked to install: the arguments, the bytes of the
// package it was handed and the modes of that file and its folder.
class HelperStandIn {
 public:
  HelperStandIn();
  // Runs the helper for the argument vector of deb_install_command (pkexec
  // left out). `overwrite_while_installing`: the recorder first overwrites
  // the user's package file, as another process could while apt-get runs.
  ProgramResult run(const std::vector<std::string>& argv, bool overwrite_while_installing = false) const;
  bool apt_ran() const;
  std::string apt_arguments() const;  // one per line
  std::string installed_bytes() const;
  std::string modes() const;  // "<folder mode> <uid>\n<file mode> <uid>\n"

 private:
  TempDir dir_;
  std::filesystem::path helper_;
};

// A .tar.gz of everything under `root`, member names relative to it.
std::string make_tarball(const std::filesystem::path& root, const std::filesystem::path& out);

// The names in `dir`, sorted.
std::string listing(const std::filesystem::path& dir);

}  // namespace vuvi::updater::test
