/*
 * Turns the text of a minisign key and signature into fixed-size byte arrays and checks a file's
 * bytes against them. Parsing judges only the shape, so a parsed signature proves nothing until
 * verify_trusted_comment or verify_file accepts it. verify_file compares the key ids, lets
 * check_bytes read and judge the file, then verifies the trusted comment, and answers the digest
 * only when all of that has passed. Refusals leave as std::runtime_error, so a caller that ignores
 * the return value still cannot carry on past a bad package.
 */
#include "minisign.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vuvi::updater {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Decodes standard, padded base64 of exactly `size` bytes into `out`.
bool decode_base64(std::string_view text, unsigned char* out, std::size_t size) {
  std::size_t decoded = 0;
  const char* end = nullptr;
  // No characters are skipped inside the text. Because `end` is passed, libsodium reports where it
  // stopped instead of failing on trailing text, which leaves that check to the return below.
  if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &decoded, &end, sodium_base64_VARIANT_ORIGINAL) !=
      0) {
    return false;
  }
  // Too short a value decodes without an error, so the count must match as well: 40 decoded bytes
  // where 42 are wanted give false.
  return decoded == size && end == text.data() + text.size();
}

// The answer is a view into the caller's text, and empty when there is nothing but white space.
std::string_view trim(std::string_view text) {
  const char* space = " \t\r\n";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

[[noreturn]] void malformed(const std::string& why) {
  throw std::runtime_error("the update signature is malformed: " + why);
}

void init_sodium() {
  // A repeated sodium_init answers 1, not an error, so each verification can call this without
  // tracking whether it ran before.
  if (sodium_init() < 0) throw std::runtime_error("the signature library could not start");
}

// Closes the descriptor on every way out, including a throw from check_bytes. Pass it by
// reference: a copy would close the same descriptor twice.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Reports errno, so it has to follow the failed open or read directly.
[[noreturn]] void unreadable(const std::filesystem::path& file) {
  throw std::runtime_error("the update package could not be read: " + file.string() + ": " + std::strerror(errno));
}

struct Checked {
  bool good = false;
  std::string sha256;  // of the bytes read
};

// Reads the file once. Every chunk feeds the SHA-256 and either the BLAKE2b
// prehash or, for the unhashed form, a private copy of the whole file: the
// signature and the digest must speak of the same bytes, even if the file
// changes while it is read (a mapping would follow such changes).
Checked check_bytes(const Fd& in, const std::filesystem::path& file, const MinisignSignature& sig,
                    const MinisignPublicKey& key) {
  crypto_hash_sha256_state sha;
  crypto_hash_sha256_init(&sha);
  crypto_generichash_state prehash;
  // No key and the full 64-byte length. BLAKE2b mixes the output length into its state, so a
  // shorter setting would give a different hash, not a prefix of this one.
  crypto_generichash_init(&prehash, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> whole;
  std::vector<unsigned char> chunk(1 << 16);
  for (;;) {
    ssize_t n = read(in.fd, chunk.data(), chunk.size());
    // A signal arrived before any data, so nothing was lost and the read is repeated. Short reads
    // need no care, as only the `n` bytes received are used.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) unreadable(file);
    if (n == 0) break;
    auto size = static_cast<std::size_t>(n);
    crypto_hash_sha256_update(&sha, chunk.data(), size);
    if (sig.prehashed) {
      crypto_generichash_update(&prehash, chunk.data(), size);
    } else {
      // Memory grows to the size of the file here, since the unhashed form is verified in a single
      // call over the whole message.
      whole.insert(whole.end(), chunk.begin(), chunk.begin() + n);
    }
  }
  Checked out;
  if (sig.prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&prehash, digest, sizeof digest);
    out.good = crypto_sign_verify_detached(sig.signature.data(), digest, sizeof digest, key.key.data()) == 0;
  } else {
    // An empty vector may answer a null data(), so a zero-length message gets a real address
    // instead.
    static const unsigned char empty = 0;
    const unsigned char* bytes = whole.empty() ? &empty : whole.data();
    out.good = crypto_sign_verify_detached(sig.signature.data(), bytes, whole.size(), key.key.data()) == 0;
  }
  unsigned char sum[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&sha, sum);
  // Two hex digits for each of the 32 bytes plus the closing null: 65 characters.
  char text[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(text, sizeof text, sum, sizeof sum);
  out.sha256 = text;
  return out;
}

}  // namespace

MinisignPublicKey parse_public_key(std::string_view base64) {
  // Two algorithm letters, the 8-byte key id and the 32-byte key make 42 bytes, which is 56 base64
  // characters without padding.
  std::array<unsigned char, 2 + 8 + 32> raw{};
  if (!decode_base64(trim(base64), raw.data(), raw.size()) || raw[0] != 'E' || raw[1] != 'd') {
    throw std::runtime_error("the update public key is not a minisign Ed25519 public key");
  }
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), raw.data() + 10, key.key.size());
  return key;
}

MinisignSignature parse_signature(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final newline adds no empty line, because the loop ends once the rest is empty: "a\r\nb\n"
  // gives "a" and "b".
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // The fixed indexes 0 to 3 below rely on this count.
  if (lines.size() != 4) malformed("it needs exactly four lines");
  if (!lines[0].starts_with(untrusted_prefix)) malformed("the first line is not an untrusted comment");
  if (!lines[2].starts_with(trusted_prefix)) malformed("the third line is not a trusted comment");

  std::array<unsigned char, 2 + 8 + 64> raw{};
  if (!decode_base64(lines[1], raw.data(), raw.size())) malformed("the signature line is not a 74-byte base64 value");
  MinisignSignature sig;
  // The case of the second letter alone decides whether check_bytes verifies the raw bytes or
  // their hash.
  if (raw[0] == 'E' && raw[1] == 'd') {
    sig.prehashed = false;
  } else if (raw[0] == 'E' && raw[1] == 'D') {
    sig.prehashed = true;
  } else {
    malformed("unknown signature algorithm");
  }
  std::memcpy(sig.key_id.data(), raw.data() + 2, sig.key_id.size());
  std::memcpy(sig.signature.data(), raw.data() + 10, sig.signature.size());
  // Copied, since the views in `lines` are valid only as long as the caller's text.
  sig.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  if (!decode_base64(lines[3], sig.global_signature.data(), sig.global_signature.size())) {
    malformed("the trusted comment's signature is not a 64-byte base64 value");
  }
  return sig;
}

void verify_trusted_comment(const MinisignSignature& signature, const MinisignPublicKey& key) {
  init_sodium();
  // Matching ids prove nothing by themselves; this only tells a wrong key apart from altered data
  // in the error message.
  if (signature.key_id != key.key_id) throw std::runtime_error("the update package was signed with another key");
  // The signed message is the 64 signature bytes followed by the comment without its prefix, so a
  // 20-byte comment makes 84 bytes. The order must stay as it is or no signature verifies.
  std::vector<unsigned char> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    throw std::runtime_error("the trusted comment of the update signature does not verify");
  }
}

std::string verify_file(const std::filesystem::path& file, const MinisignSignature& signature,
                        const MinisignPublicKey& key) {
  init_sodium();
  if (signature.key_id != key.key_id) throw std::runtime_error("the update package was signed with another key");

  Fd in{open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) unreadable(file);
  Checked checked = check_bytes(in, file, signature, key);
  if (!checked.good) throw std::runtime_error("the update package does not match its signature");
  verify_trusted_comment(signature, key);
  return checked.sha256;
}

}  // namespace vuvi::updater
