#pragma once
// minisign public keys and signatures, checked with libsodium. Both forms
// are accepted: "Ed" signs the file itself, "ED" signs its BLAKE2b-512 hash.
// The trusted comment carries a signature of its own over the file
// signature and the comment, so it cannot be changed either.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace vuvi::updater {

using KeyId = std::array<unsigned char, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED"
  KeyId key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<unsigned char, 64> global_signature{};
};

// The base64 line of a .pub file (surrounding white space allowed).
MinisignPublicKey parse_public_key(std::string_view base64);
// The full text of a .minisig file.
MinisignSignature parse_signature(std::string_view text);

// Throws std::runtime_error unless the trusted comment of `signature` was
// signed by `key`. Needs no file, so an offer can be judged before download.
void verify_trusted_comment(const MinisignSignature& signature, const MinisignPublicKey& key);

// Throws std::runtime_error unless `signature` was made by `key`, matches the
// bytes of `file` and its trusted comment verifies. Answers the SHA-256 (64
// lower-case hex digits) of the very bytes that verified, read in the same
// pass, so a later step can tell whether it holds exactly those bytes.
std::string verify_file(const std::filesystem::path& file, const MinisignSignature& signature,
                        const MinisignPublicKey& key);

}  // namespace vuvi::updater
