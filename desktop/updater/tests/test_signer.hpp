#pragma once
// Test fixtures: a minisign key pair made on the spot (the real .pub and
// .minisig text formats), temporary folders and small file helpers.
#include <filesystem>
#include <string>
#include <string_view>

#include "minisign.hpp"

namespace vuvi::updater::test {

std::string base64(std::string_view bytes);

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

// A .tar.gz of everything under `root`, member names relative to it.
std::string make_tarball(const std::filesystem::path& root, const std::filesystem::path& out);

// The names in `dir`, sorted.
std::string listing(const std::filesystem::path& dir);

}  // namespace vuvi::updater::test
