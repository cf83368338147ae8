#include "minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

#include "test_signer.hpp"

namespace vuvi::updater {
namespace {

using test::TempDir;
using test::TestSigner;

// Replaces the `index`-th line (0-based) of a .minisig text.
std::string with_line(const std::string& text, int index, const std::string& line) {
  // Each pass moves start just past the next newline. The line's own newline is kept, since the
  // tail begins with it, so the replaced line must end in one.
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  std::size_t end = text.find('\n', start);
  return text.substr(0, start) + line + text.substr(end);
}

std::string line_of(const std::string& text, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// The signature line re-encoded with its algorithm bytes changed.
std::string with_algorithm(const std::string& text, const std::string& algorithm) {
  // 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the signature. Only the first two
  // are changed, so the key id and signature stay genuine.
  unsigned char raw[74];
  std::size_t n = 0;
  std::string line = line_of(text, 1);
  sodium_base642bin(raw, sizeof raw, line.data(), line.size(), nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL);
  raw[0] = static_cast<unsigned char>(algorithm[0]);
  raw[1] = static_cast<unsigned char>(algorithm[1]);
  return with_line(text, 1, test::base64(std::string_view(reinterpret_cast<char*>(raw), sizeof raw)));
}

struct Fixture {
  std::string package;  // bytes on disk
  std::string minisig;  // signature text
  std::string public_key;
};

// One way to spoil a good fixture. The signer is passed along so that a case can imitate it, for
// example by reusing its key id.
struct Case {
  const char* name;
  std::function<void(Fixture&, const TestSigner&)> change;
  const char* error;  // nullptr: verifies
};

class VerifyTable : public ::testing::TestWithParam<bool> {};  // parameter: prehashed

// Runs the whole table once per signature form. Each case gets a new fixture and folder, so a
// change made by one cannot reach the next.
TEST_P(VerifyTable, RefusesEverythingThatIsNotExactlySignedByTheKey) {
  const bool prehashed = GetParam();
  const TestSigner signer;
  // The explicit length of 21 keeps the bytes from the NUL onwards, where a plain C string would
  // stop. With the filler the package is 100021 bytes long.
  const std::string package = std::string("\x1f\x8b bytes \x00\x01\x02 and more", 21) + std::string(100000, 'x');
  const std::vector<Case> cases = {
      {"good", [](Fixture&, const TestSigner&) {}, nullptr},
      {"CRLF line ends",
       [](Fixture& f, const TestSigner&) {
         std::string crlf;
         for (char c : f.minisig) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         f.minisig = crlf;
       },
       nullptr},
      {"one byte of the package changed", [](Fixture& f, const TestSigner&) { f.package[5] ^= 1; },
       "does not match its signature"},
      {"package cut short", [](Fixture& f, const TestSigner&) { f.package.pop_back(); },
       "does not match its signature"},
      {"trusted comment changed",
       [](Fixture& f, const TestSigner&) {
         // The global signature on the next line is left as it was, and it covers the old comment,
         // so the new one must fail.
         f.minisig = with_line(f.minisig, 2, "trusted comment: timestamp:1754000000\tfile:other");
       },
       "trusted comment"},
      {"signed by another key",
       [prehashed](Fixture& f, const TestSigner&) { f.minisig = TestSigner().sign(f.package, prehashed); },
       "signed with another key"},
      {"another key claiming our key id",
       [prehashed](Fixture& f, const TestSigner& ours) {
         // With a matching key id the cheap id comparison passes, and only the signature check
         // itself can refuse the package.
         f.minisig = TestSigner(ours.key_id()).sign(f.package, prehashed);
       },
       "does not match its signature"},
      {"form switched between Ed and ED",
       [prehashed](Fixture& f, const TestSigner&) { f.minisig = with_algorithm(f.minisig, prehashed ? "Ed" : "ED"); },
       "does not match its signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Fixture f{package, signer.sign(package, prehashed), signer.public_key_base64()};
    c.change(f, signer);
    test::write_file(dir.path() / "package", f.package);
    auto run = [&] {
      return verify_file(dir.path() / "package", parse_signature(f.minisig), parse_public_key(f.public_key));
    };
    if (c.error == nullptr) {
      EXPECT_EQ(run(), test::sha256_hex(f.package));  // the digest of the bytes that verified
    } else {
      // Caught by hand instead of with EXPECT_THROW, because the message has to be checked too: a
      // refusal for the wrong reason should fail the test.
      try {
        run();
        ADD_FAILURE() << "verified";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      }
    }
  }
}

// The generator gives the two runs readable names in place of index numbers.
INSTANTIATE_TEST_SUITE_P(BothForms, VerifyTable, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "prehashed_ED" : "plain_Ed"; });

// With no bytes to read, verification still has to reach a valid result in both forms.
TEST(Minisign, EmptyFileSignsInBothForms) {
  TestSigner signer;
  TempDir dir;
  test::write_file(dir.path() / "empty", "");
  for (bool prehashed : {false, true}) {
    EXPECT_NO_THROW(verify_file(dir.path() / "empty", parse_signature(signer.sign("", prehashed)),
                                parse_public_key(signer.public_key_base64())));
  }
}

// No package file is written here: the signature text and the key are enough to check the comment.
TEST(Minisign, TrustedCommentVerifiesWithoutThePackage) {
  const TestSigner signer;
  const MinisignPublicKey key = parse_public_key(signer.public_key_base64());
  const std::string good = signer.sign("bytes", true, "timestamp:1754000000\tfile:kalveron-vuvi_0.1.46_amd64.deb");
  EXPECT_NO_THROW(verify_trusted_comment(parse_signature(good), key));
  // The second case transplants a global signature that is genuine, made by the same key, but
  // belongs to another package's signature. It must fail because the global signature binds the
  // comment to one package signature.
  const struct {
    const char* name;
    std::string minisig;
    const char* error;
  } cases[] = {
      {"comment changed",
       with_line(good, 2, "trusted comment: timestamp:1754000000\tfile:kalveron-vuvi_0.1.47_amd64.deb"),
       "does not verify"},
      {"comment's signature from another package's signature",
       with_line(good, 3, line_of(signer.sign("other bytes", true, "x"), 3)), "does not verify"},
      {"another key claiming our key id", TestSigner(signer.key_id()).sign("bytes", true), "does not verify"},
      {"another key", TestSigner().sign("bytes", true), "signed with another key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      verify_trusted_comment(parse_signature(c.minisig), key);
      ADD_FAILURE() << "verified";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

// These texts must fail in parse_signature, before a key or package is involved.
TEST(Minisign, MalformedSignatureTextIsRefusedWhileParsing) {
  const TestSigner signer;
  const std::string good = signer.sign("bytes", true);
  const std::string sig_line = line_of(good, 1);
  // The cut-off case searches backwards from before the final newline, so exactly three lines
  // remain. Cutting 4 base64 characters removes one whole group, which leaves valid base64 of 72
  // bytes, so it is the length check that must object.
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"empty", "", "four lines"},
      {"last line cut off", good.substr(0, good.rfind('\n', good.size() - 2) + 1), "four lines"},
      {"fifth line", good + "extra\n", "four lines"},
      {"signature line cut short", with_line(good, 1, sig_line.substr(0, sig_line.size() - 4)), "74-byte"},
      {"signature line not base64", with_line(good, 1, "!" + sig_line.substr(1)), "74-byte"},
      {"signature line with a space inside", with_line(good, 1, sig_line.substr(0, 10) + " " + sig_line.substr(10)),
       "74-byte"},
      {"global signature not base64", with_line(good, 3, "####"), "64-byte"},
      {"global signature too long", with_line(good, 3, line_of(good, 3) + "AAAA"), "64-byte"},
      {"no untrusted comment", with_line(good, 0, "comment: x"), "untrusted comment"},
      {"no trusted comment", with_line(good, 2, "timestamp:1"), "trusted comment"},
      {"unknown algorithm", with_algorithm(good, "EX"), "unknown signature algorithm"},
      {"a public key instead", "untrusted comment: key\n" + signer.public_key_base64() + "\n", "four lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse_signature(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const std::runtime_error& e) {
      // Two phrases are required: the common opening that each malformed text shares, and the
      // detail that tells the cases apart.
      EXPECT_NE(std::string(e.what()).find("the update signature is malformed"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

TEST(Minisign, PublicKeyMustBeAnEd25519MinisignKey) {
  const TestSigner signer;
  const std::string good = signer.public_key_base64();
  // Blanks and line ends around the key are tolerated, as when it is pasted or read from a file.
  EXPECT_NO_THROW(parse_public_key("  " + good + "\n"));
  EXPECT_EQ(parse_public_key(good).key_id, signer.key_id());

  // 2 + 40 = 42 bytes, the length of a real key, so only the algorithm is wrong. In the list
  // below, dropping 4 characters leaves 39 bytes and adding "AAAA" makes 45.
  std::string other_algorithm = "Ex" + std::string(40, '\1');
  for (const std::string& bad : {std::string(), good.substr(0, good.size() - 4), "untrusted comment: x\n" + good,
                                 test::base64(other_algorithm), good + "AAAA"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parse_public_key(bad), std::runtime_error);
  }
}

}  // namespace
}  // namespace vuvi::updater
