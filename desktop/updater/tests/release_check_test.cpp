/*
 * Pins down how the updater decides that a release is on offer: the version comparison first, then
 * manifest parsing, then a whole check() over HTTP. The first two groups call their functions
 * directly on literal input. The last uses a fixture that signs a release, serves a manifest
 * naming it on loopback and points a fresh Updater at that address. Two outcomes are kept apart
 * throughout: an empty result means there is nothing to install, while std::runtime_error means
 * the check itself failed, and its text is matched by substring.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "loopback_server.hpp"
#include "release_manifest.hpp"
#include "test_signer.hpp"
#include "updater.hpp"

namespace vuvi::updater {
namespace {

using nlohmann::json;
using test::TempDir;
using test::TestSigner;

// Missing parts count as zero, so 1.2 and 1.2.0 are equal in both directions. One lowercase v may
// lead, but "V1.10" and "vv1" are unreadable, and an unreadable version on either side gives
// false, even for "1.2.x" against 1.1. Parts compare as numbers, not text: 010 is ten and beats 9.
// They have no size limit at 64 bits either, as the twenty-digit pair shows.
TEST(VersionRule, FirstNumericDifferenceDecides) {
  const struct {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {
      {"0.1.46", "0.1.45", true},
      {"0.1.45", "0.1.45", false},
      {"0.1.44", "0.1.45", false},
      {"v1.10", "1.9", true},
      {"1.9", "v1.10", false},
      {"V1.10", "1.9", false},
      {"1.2", "1.2.0", false},
      {"1.2.0", "1.2", false},
      {"1.2.0.1", "1.2", true},
      {"1.2.x", "1.1", false},
      {"2", "1.x", false},
      {"1..2", "1.1", false},
      {"", "0", false},
      {"1.2.", "1.1", false},
      {"1.2-rc1", "1.1", false},
      {" 1.3", "1.2", false},
      {"010", "9", true},
      {"99999999999999999999.0", "99999999999999999998.9", true},
      {"vv1", "0", false},
      {"1", "v0", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Updater::is_newer(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
  }
}

// In nlohmann::json a braced list whose elements are all pairs starting with a string becomes an
// object, which is why the nesting is so deep. Each call returns a new document, so a test may
// change its own freely.
json sample_manifest() {
  return {{"version", "0.1.46"},
          {"notes", "Faster fleet sweeps"},
          {"pub_date", "2026-08-20T10:00:00Z"},
          {"platforms",
           {{"linux-x86_64-tar",
             {{"url", "https://downloads.example/kalveron-vuvi-0.1.46.tar.gz"}, {"signature", "sig"}}}}}};
}

TEST(ReleaseManifest, ReadsTheDocumentAndAllowsLaterMembers) {
  json doc = sample_manifest();
  // Unknown members, both at the top and inside a platform entry, must not break parsing, so that
  // later manifests can add fields without cutting off installed clients.
  doc["channel"] = "stable";
  doc["platforms"]["linux-x86_64-tar"]["size"] = 1234;
  ReleaseManifest m = parse_release_manifest(doc.dump());
  EXPECT_EQ(m.version, "0.1.46");
  EXPECT_EQ(m.notes, "Faster fleet sweeps");
  EXPECT_EQ(m.pub_date, "2026-08-20T10:00:00Z");
  ASSERT_EQ(m.platforms.count("linux-x86_64-tar"), 1u);
  EXPECT_EQ(m.platforms.at("linux-x86_64-tar").url, "https://downloads.example/kalveron-vuvi-0.1.46.tar.gz");

  // Notes are the optional member: absent, they read as empty text. Absent version or pub_date is
  // an error in the table below.
  doc.erase("notes");
  EXPECT_EQ(parse_release_manifest(doc.dump()).notes, "");
}

// Each row makes one change to a good manifest, so the expected text can only come from that
// change. The error is a fragment of the message, which leaves the wording around it free.
TEST(ReleaseManifest, RefusesMalformedDocuments) {
  using Change = std::function<void(json&)>;
  const struct {
    const char* name;
    Change change;
    const char* error;
  } cases[] = {
      {"array", [](json& d) { d = json::array(); }, "not a JSON object"},
      {"no version", [](json& d) { d.erase("version"); }, "\"version\" is missing"},
      {"numeric version", [](json& d) { d["version"] = 1.2; }, "\"version\" is not a string"},
      {"empty version", [](json& d) { d["version"] = ""; }, "\"version\" is empty"},
      {"notes not text", [](json& d) { d["notes"] = json::array(); }, "\"notes\" is not a string"},
      {"no date", [](json& d) { d.erase("pub_date"); }, "\"pub_date\" is missing"},
      {"no platforms", [](json& d) { d.erase("platforms"); }, "\"platforms\" is missing"},
      {"platforms a list", [](json& d) { d["platforms"] = json::array(); }, "\"platforms\" is not an object"},
      {"entry not an object", [](json& d) { d["platforms"]["linux-x86_64-tar"] = "x"; }, "not an object"},
      {"no url", [](json& d) { d["platforms"]["linux-x86_64-tar"].erase("url"); }, "\"url\" is missing"},
      {"ftp url", [](json& d) { d["platforms"]["linux-x86_64-tar"]["url"] = "ftp://host/p.tar.gz"; }, "http or https"},
      {"relative url", [](json& d) { d["platforms"]["linux-x86_64-tar"]["url"] = "/p.tar.gz"; }, "http or https"},
      {"url with a space", [](json& d) { d["platforms"]["linux-x86_64-tar"]["url"] = "https://h/a b"; },
       "http or https"},
      {"no signature", [](json& d) { d["platforms"]["linux-x86_64-tar"].erase("signature"); },
       "\"signature\" is missing"},
      {"empty signature", [](json& d) { d["platforms"]["linux-x86_64-tar"]["signature"] = ""; },
       "\"signature\" is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json doc = sample_manifest();
    c.change(doc);
    try {
      parse_release_manifest(doc.dump());
      // Reached only when nothing was thrown. It doesn't stop the loop, so the remaining rows
      // still run.
      ADD_FAILURE() << "parsed";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  // Text that isn't JSON at all: empty, cut short, a trailing comma, invalid UTF-8. The library's
  // own parse errors don't derive from std::runtime_error, so the parser has to translate them for
  // this to pass.
  for (const char* text : {"", "{", "{\"version\": \"1\",}", "\xff\xfe"}) {
    EXPECT_THROW(parse_release_manifest(text), std::runtime_error) << text;
  }
}

// Goes both into the signature and into the manifest's package URL, so the two agree on the file
// name.
const std::string package_name = "kalveron-vuvi-0.1.46-linux-x86_64.tar.gz";

// check() against a manifest served on loopback.
class Check : public ::testing::Test {
 protected:
  TempDir dir;
  TestSigner signer;
  vuvi::test::LoopbackServer server{{}};

  // The values are positional and must follow the member order of UpdaterConfig. The current
  // version is 0.1.45, which makes 0.1.46 the smallest patch step that counts as newer.
  UpdaterConfig config() const {
    return {server.url("/manifest.json"),       signer.public_key_base64(), "0.1.45", "linux-x86_64-tar",
            dir.path() / "bin" / "kalveron-vuvi", dir.path() / "work",      {}};
  }

  // Signed the way the release signing signs the 0.1.46 tarball.
  std::string release_signature() const { return signer.sign_release("package", package_name); }

  // Only the version and signature vary. The URL keeps naming the 0.1.46 package even when the
  // version says 0.1.44, so a changed result comes from the version field alone.
  json manifest(const std::string& version, const std::string& signature) const {
    return {{"version", version},
            {"notes", "n"},
            {"pub_date", "2026-08-20"},
            {"platforms", {{"linux-x86_64-tar", {{"url", server.url("/" + package_name)}, {"signature", signature}}}}}};
  }

  void serve(const std::string& body, const std::string& status = "200 OK") {
    server.answer_in_turn("/manifest.json", {vuvi::test::reply_with(status, body)});
  }

  // "no error" contains none of the fragments the callers look for, so a check that wrongly
  // succeeds fails their comparison. Other exception types aren't caught and fail the test.
  std::string error_of_check() {
    try {
      Updater(config()).check();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(Check, OffersANewerReleaseForThisPlatform) {
  std::string sig = release_signature();
  serve(manifest("0.1.46", sig).dump());
  auto offer = Updater(config()).check();
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(offer->version, "0.1.46");
  EXPECT_EQ(offer->notes, "n");
  EXPECT_EQ(offer->date, "2026-08-20");
  EXPECT_EQ(offer->url, server.url("/" + package_name));
  EXPECT_EQ(offer->signature, sig);
}

TEST_F(Check, NothingOnOfferForSameOlderOrUnreadableVersionsOrAnotherPlatform) {
  std::string sig = release_signature();
  for (const char* version : {"0.1.45", "0.1.44", "v0.1.45.0", "0.1.46-beta", "0.2.x"}) {
    serve(manifest(version, sig).dump());
    EXPECT_FALSE(Updater(config()).check().has_value()) << version;
  }
  json other = manifest("0.1.46", sig);
  // The entry itself stays good and the version newer, so only the platform key can explain the
  // empty result.
  other["platforms"] = {{"linux-aarch64-tar", other["platforms"]["linux-x86_64-tar"]}};
  serve(other.dump());
  EXPECT_FALSE(Updater(config()).check().has_value());
}

TEST_F(Check, UpdatesOffWithoutAManifestUrl) {
  UpdaterConfig off = config();
  off.manifest_url.clear();
  EXPECT_FALSE(Updater(off).check().has_value());
  // An empty result alone could also come from a fetched manifest. The connection count shows that
  // no request was made.
  EXPECT_EQ(server.connections_accepted(), 0);
}

TEST_F(Check, FailsOnBadManifests) {
  const std::string sig = release_signature();
  json padded = manifest("0.1.46", sig);
  // 70 * 1024 is 71680 bytes, so the notes alone pass the limit of 65536 while the document stays
  // well formed.
  padded["notes"] = std::string(70 * 1024, 'n');
  // The last two rows show that the signature's form and key are judged during check() already,
  // before a package is downloaded: the server has no answer set up for the package path.
  const struct {
    const char* name;
    std::string body;
    std::string status;
    const char* error;
  } cases[] = {
      {"huge", padded.dump(), "200 OK", "the release manifest is larger than 64 KiB"},
      {"not found", "", "404 Not Found", "could not be fetched: HTTP 404"},
      {"server error with a body", "oops", "500 Internal Server Error", "HTTP 500"},
      {"malformed", "<html>", "200 OK", "the release manifest is malformed"},
      {"unsigned (malformed signature)", manifest("0.1.46", "not a signature").dump(), "200 OK",
       "the update signature is malformed"},
      {"signed by another key", manifest("0.1.46", TestSigner().sign_release("package", package_name)).dump(),
       "200 OK", "signed with another key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve(c.body, c.status);
    EXPECT_NE(error_of_check().find(c.error), std::string::npos) << error_of_check();
  }
}

// An unreachable server must be an error, not an empty result, or it would look the same as being
// up to date.
TEST_F(Check, FailsWhenNothingAnswers) {
  UpdaterConfig closed = config();
  closed.manifest_url = "http://127.0.0.1:" + std::to_string(vuvi::test::closed_port()) + "/manifest.json";
  EXPECT_THROW(Updater(closed).check(), std::runtime_error);
}

TEST_F(Check, WrongPublicKeyConfigurationFailsTheCheck) {
  // The manifest is a good one, so the failure can only come from the configured key.
  serve(manifest("0.1.46", release_signature()).dump());
  UpdaterConfig bad = config();
  bad.public_key_base64 = "not-a-key";
  try {
    Updater(bad).check();
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("public key"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vuvi::updater
