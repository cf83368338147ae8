// The rules that tie an offer to its signature, and the transport rule for
// the manifest and package URLs.
#include "signed_offer.hpp"

#include <gtest/gtest.h>

#include "http_transfer.hpp"
#include "test_signer.hpp"

namespace vuvi::updater {
namespace {

using test::TempDir;
using test::TestSigner;

// Turns the outcome of a call into text, so a table row can hold a piece of the expected message
// and "no error" can stand for success. Only std::runtime_error is caught; an exception of another
// type leaves the helper and fails the test that called it.
std::string error_of(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

// The comment is split at tabs and a field counts only if it starts with "file:". The "profile:"
// row holds that text further in and is refused, while "a b.deb" shows that a space belongs to the
// name. Two file fields are refused rather than one being picked, since either choice could be the
// wrong one, and an empty name counts as no name.
TEST(SignedOffer, FileNameIsTheTrustedCommentsFileField) {
  const struct {
    const char* comment;
    const char* name;  // nullptr: refused
  } cases[] = {
      {"timestamp:1755684000\tfile:kalveron-vuvi_0.1.46_amd64.deb\thashed", "kalveron-vuvi_0.1.46_amd64.deb"},
      {"timestamp:1755684000\tfile:kalveron-vuvi_0.1.46_amd64.deb", "kalveron-vuvi_0.1.46_amd64.deb"},
      {"file:a b.deb", "a b.deb"},
      {"timestamp:1755684000", nullptr},
      {"", nullptr},
      {"timestamp:1 file:kalveron-vuvi_0.1.46_amd64.deb", nullptr},  // a space is not a field separator
      {"timestamp:1\tfile:", nullptr},
      {"file:kalveron-vuvi_0.1.44_amd64.deb\tfile:kalveron-vuvi_0.1.46_amd64.deb", nullptr},
      {"timestamp:1\tprofile:kalveron-vuvi_0.1.46_amd64.deb", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    if (c.name != nullptr) {
      EXPECT_EQ(signed_file_name(c.comment), c.name);
    } else {
      // Looks only for the subject of the message, so the several reasons for a refusal may be
      // worded differently after it.
      EXPECT_NE(error_of([&] { signed_file_name(c.comment); }).find("the trusted comment of the update signature"),
                std::string::npos);
    }
  }
}

// The query and fragment go before the last slash is looked for: in "?token=x/y.deb#z" the name
// would otherwise come out as "y.deb". Percent decoding comes after the split. The "%2F..%2F" row
// therefore keeps its slashes inside one long name, which cannot equal a signed 0.1.46 name;
// decoding first would have yielded exactly that name.
TEST(SignedOffer, OfferedFileNameIsTheUrlsLastPathSegment) {
  const struct {
    const char* url;
    const char* name;  // nullptr: refused
  } cases[] = {
      {"https://downloads.example/vuvi/kalveron-vuvi_0.1.46_amd64.deb", "kalveron-vuvi_0.1.46_amd64.deb"},
      {"https://downloads.example/kalveron-vuvi_0.1.46_amd64.deb?token=x/y.deb#z", "kalveron-vuvi_0.1.46_amd64.deb"},
      {"https://downloads.example/kalveron-vuvi_0.1.46%2B1_amd64.deb", "kalveron-vuvi_0.1.46+1_amd64.deb"},
      {"https://downloads.example/a/kalveron-vuvi_0.1.44_amd64.deb%2F..%2Fkalveron-vuvi_0.1.46_amd64.deb",
       "kalveron-vuvi_0.1.44_amd64.deb/../kalveron-vuvi_0.1.46_amd64.deb"},
      {"http://127.0.0.1:8000/kalveron-vuvi-0.1.46-linux-x86_64.tar.gz", "kalveron-vuvi-0.1.46-linux-x86_64.tar.gz"},
      {"https://downloads.example/vuvi/", nullptr},
      {"https://downloads.example", nullptr},
      {"not a url", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    if (c.name != nullptr) {
      EXPECT_EQ(offered_file_name(c.url), c.name);
    } else {
      // These rows have no last segment to offer: a path ending in a slash, a bare host, and text
      // that is no URL.
      EXPECT_THROW(offered_file_name(c.url), std::runtime_error);
    }
  }
}

// The version ends where a Debian revision, an architecture or a platform suffix begins, so
// "0.1.46-1" gives "0.1.46". A leading "v" stays in the answer. The product name must be followed
// directly by a separator, which is why the "vuvictl" row has no version although it begins with
// the same letters.
TEST(SignedOffer, VersionOfTheReleasePackageNames) {
  const struct {
    const char* name;
    const char* version;  // nullptr: none
  } cases[] = {
      {"kalveron-vuvi_0.1.46_amd64.deb", "0.1.46"},
      {"kalveron-vuvi_0.1.46-1_arm64.deb", "0.1.46"},
      {"kalveron-vuvi-0.1.46-linux-x86_64.tar.gz", "0.1.46"},
      {"kalveron-vuvi-0.1.46-Linux.tar.gz", "0.1.46"},
      {"kalveron-vuvi-0.1.46.tar.gz", "0.1.46"},
      {"kalveron-vuvi_v0.1.46.deb", "v0.1.46"},
      {"kalveron-vuvi.deb", nullptr},
      {"kalveron-vuvi-.tar.gz", nullptr},
      {"kalveron-vuvictl-0.1.46.tar.gz", nullptr},
      {"other-0.1.46.tar.gz", nullptr},
      {"package", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto version = package_version(c.name);
    if (c.version != nullptr) {
      // ASSERT rather than EXPECT, because the next line reads the optional and an empty one must
      // not be dereferenced.
      ASSERT_TRUE(version.has_value());
      EXPECT_EQ(*version, c.version);
    } else {
      // The streamed part is evaluated only when the expectation fails, that is when a version is
      // present, so reading it there is valid.
      EXPECT_FALSE(version.has_value()) << *version;
    }
  }
}

// Two comparisons have to hold: the URL's file name equals the signed one, and the version inside
// the signed name equals the offered one. Each catches what the other lets through. An honest
// 0.1.44 URL agrees with its signature, and only the version 0.1.46 gives it away; the renamed
// package has 0.1.46 in both URL and offer, and only the signed name differs.
TEST(SignedOffer, TheOfferMustBeTheSignedFileAtTheSignedVersion) {
  const std::string url = "https://downloads.example/vuvi/kalveron-vuvi-0.1.46-linux-x86_64.tar.gz";
  const struct {
    const char* name;
    std::string comment;
    std::string url;
    const char* version;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"as released", test::release_comment("kalveron-vuvi-0.1.46-linux-x86_64.tar.gz"), url, "0.1.46", nullptr},
      {"version written another way", test::release_comment("kalveron-vuvi-0.1.46-linux-x86_64.tar.gz"), url,
       "v0.1.46.0", nullptr},
      {"older package offered as newer",
       test::release_comment("kalveron-vuvi-0.1.44-linux-x86_64.tar.gz"),
       "https://downloads.example/vuvi/kalveron-vuvi-0.1.44-linux-x86_64.tar.gz", "0.1.46",
       "is version 0.1.44, not the offered 0.1.46"},
      {"older package renamed", test::release_comment("kalveron-vuvi-0.1.44-linux-x86_64.tar.gz"), url, "0.1.46",
       "the update signature is for kalveron-vuvi-0.1.44-linux-x86_64.tar.gz, not for the offered "
       "kalveron-vuvi-0.1.46-linux-x86_64.tar.gz"},
      {"signed name without a version", test::release_comment("latest.tar.gz"),
       "https://downloads.example/latest.tar.gz", "0.1.46", "carries no version"},
      {"unreadable offered version", test::release_comment("kalveron-vuvi-0.1.46-linux-x86_64.tar.gz"), url,
       "0.1.46-beta", "not the offered 0.1.46-beta"},
      {"comment without a file", "timestamp:1754000000", url, "0.1.46", "names no package file"},
  };
  TestSigner signer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The signed bytes do not matter here: require_signed_offer receives neither a package nor a
    // key and works from the parsed signature, the URL and the version. Checking the bytes is the
    // separate job of verify_file.
    MinisignSignature sig = parse_signature(signer.sign("bytes", true, c.comment));
    std::string error = error_of([&] { require_signed_offer(sig, c.url, c.version); });
    if (c.error == nullptr) {
      EXPECT_EQ(error, "no error");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

// Made by minisign 0.11 itself (`minisign -S` and `minisign -S -l` with a
// throwaway key), so the comment it writes by default is known to pass.
TEST(SignedOffer, SignaturesMadeByMinisignPass) {
  const std::string public_key = "RWRrQ/3/TYypnQ7Nz9idcxk20wdQuiWn41GcBRtpQ1aBCcBaETWKi3pe";
  // Both signatures below cover exactly these bytes, the final newline included; changing the text
  // or the key makes them fail.
  const std::string bytes = "kalveron-vuvi release bytes\n";
  // The first row is a prehashed signature, whose trusted comment ends in "hashed"; the second is
  // the legacy form over the bytes themselves, without that field. Both forms must pass parsing
  // and verification.
  const struct {
    const char* name;
    const char* minisig;
  } cases[] = {
      {"kalveron-vuvi-0.1.46-linux-x86_64.tar.gz",
       "untrusted comment: signature from minisign secret key\n"
       "RURrQ/3/TYypnUcV2XyHjSa9gwXSxxbcS8vrYqGSTMpBckQR12V4x7uiilt+OIgM84nC0U8e3bXn/o9BKRXvUS47nl4rauGTvQ4=\n"
       "trusted comment: timestamp:1797330678\tfile:kalveron-vuvi-0.1.46-linux-x86_64.tar.gz\thashed\n"
       "lK/Zm8yRMo7W1qZgiWsZyiTK+dNGIGyXVO7A+3eEtwzkz88XGnn0qIZKAvKKCrwxikuqtYjT3ngkIQyclNzxAw==\n"},
      {"kalveron-vuvi_0.1.46_amd64.deb",
       "untrusted comment: signature from minisign secret key\n"
       "RWRrQ/3/TYypnURXZizpbQgNupGZFyWS9cwcwZOq+1cbn/x1UGfQ2gaa81ZxhDEqHZAIqJG8E+clHhg+M+dOTduXXvdsRmjs4ws=\n"
       "trusted comment: timestamp:1797330678\tfile:kalveron-vuvi_0.1.46_amd64.deb\n"
       "2nWPArhaiNdZPWzzqD8+TsGzBz5cB3L+6L5dXegJstE2fLDBJcpIv5Ylq3upg5u69znVKi0Lex9wanHBgT6KCA==\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::write_file(dir.path() / c.name, bytes);
    MinisignSignature sig = parse_signature(c.minisig);
    MinisignPublicKey key = parse_public_key(public_key);
    EXPECT_NO_THROW(verify_file(dir.path() / c.name, sig, key));
    const std::string url = std::string("https://downloads.example/vuvi/") + c.name;
    EXPECT_NO_THROW(require_signed_offer(sig, url, "0.1.46"));
    // The counter-check: the same genuine signature fails as soon as the offered version moves
    // from 0.1.46 to 0.1.47, so the acceptance above is not a check that lets everything pass.
    EXPECT_NE(error_of([&] { require_signed_offer(sig, url, "0.1.47"); }).find("not the offered 0.1.47"),
              std::string::npos);
  }
}

TEST(SecureUrl, HttpsOrPlainHttpToLoopbackOnly) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://downloads.example/m.json", true},
      {"HTTPS://downloads.example/m.json", true},
      {"https://127.0.0.1:8443/m.json", true},
      {"http://127.0.0.1:8000/m.json", true},
      {"http://127.3.4.5/m.json", true},
      {"http://[::1]:8000/m.json", true},
      {"http://downloads.example/m.json", false},
      {"http://localhost/m.json", false},  // a name may resolve anywhere
      {"http://127.0.0.1.downloads.example/m.json", false},
      {"http://user@127.0.0.1@downloads.example/m.json", false},
      {"http://10.0.0.1/m.json", false},
      {"http://[::ffff:10.0.0.1]/m.json", false},
      {"http://0.0.0.0/m.json", false},
      {"ftp://downloads.example/m.json", false},
      {"file:///etc/passwd", false},
      {"//downloads.example/m.json", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string error = error_of([&] { require_secure_url(c.url, "the release manifest"); });
    if (c.allowed) {
      EXPECT_EQ(error, "no error");
    } else {
      // rfind with position 0 can match only at the start, so this checks that the message opens
      // with the label the caller passed in.
      EXPECT_EQ(error.rfind("the release manifest ", 0), 0u) << error;
    }
  }
}

}  // namespace
}  // namespace vuvi::updater
