// Update signatures: the first line is a public key, the rest a .minisig
// text; when both read, the trusted comment is checked against the key.
#include <stdexcept>

#include "fuzz_input.hpp"
#include "minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vuvi::updater;
  std::string_view text = vuvi::fuzz::as_text(data, size);
  auto end = text.find('\n');
  std::string_view key_line = text.substr(0, end);
  std::string_view signature_text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  try {
    MinisignPublicKey key = parse_public_key(key_line);
    MinisignSignature signature = parse_signature(signature_text);
    verify_trusted_comment(signature, key);
  } catch (const std::runtime_error&) {
    // Refused with the updater's text.
  }
  try {
    (void)parse_signature(text);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
