// The whole update path against a release server on loopback: a newer
// signed build is found, downloaded with progress, verified, installed into
// a temporary tarball install and started; damaged offers install nothing.
#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "loopback_server.hpp"
#include "program_run.hpp"
#include "test_signer.hpp"
#include "updater.hpp"

namespace vuvi::updater {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::TestSigner;
using vuvi::test::reply_with;
using vuvi::test::ScriptedReply;

constexpr auto executable_perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
const std::string old_program = "#!/bin/sh\necho 0.1.45\n";
const std::string new_program = "#!/bin/sh\necho 0.1.46\n";

struct Recorded {
  std::vector<DownloadEvent> events;
  std::uint64_t progress_sum() const {
    std::uint64_t sum = 0;
    for (const auto& e : events) sum += e.kind == DownloadEventKind::progress ? e.length : 0;
    return sum;
  }
  std::function<void(const DownloadEvent&)> sink() {
    return [this](const DownloadEvent& e) { events.push_back(e); };
  }
};

class UpdateFlow : public ::testing::Test {
 protected:
  TempDir dir;
  TestSigner signer;
  fs::path exe = dir.path() / "inst" / "kalveron-vuvi-0.1.45-Linux" / "bin" / "kalveron-vuvi";
  fs::path work = dir.path() / "cache" / "updates";
  std::string package;  // the signed 0.1.46 tarball
  vuvi::test::LoopbackServer server{{}};

  void SetUp() override {
    test::write_file(exe, old_program, executable_perms);
    fs::path root = dir.path() / "release";
    test::write_file(root / "kalveron-vuvi-0.1.46-Linux" / "bin" / "kalveron-vuvi", new_program, executable_perms);
    // Enough incompressible bytes that the body arrives in several chunks.
    std::string filler(600 * 1024, '\0');
    randombytes_buf(filler.data(), filler.size());
    test::write_file(root / "kalveron-vuvi-0.1.46-Linux" / "share" / "kalveron-vuvi" / "filler.bin", filler);
    package = test::make_tarball(root, dir.path() / "kalveron-vuvi-0.1.46.tar.gz");
    serve_manifest(signer.sign(package, true));
    server.answer_in_turn("/kalveron-vuvi-0.1.46.tar.gz", {reply_with("200 OK", package)});
  }

  void serve_manifest(const std::string& signature) {
    nlohmann::json manifest = {
        {"version", "0.1.46"},
        {"notes", "Faster fleet sweeps"},
        {"pub_date", "2026-08-20T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64-tar", {{"url", server.url("/kalveron-vuvi-0.1.46.tar.gz")}, {"signature", signature}}},
          {"linux-x86_64-deb", {{"url", server.url("/kalveron-vuvi_0.1.46_amd64.deb")}, {"signature", signature}}}}}};
    server.answer_in_turn("/manifest.json", {reply_with("200 OK", manifest.dump())});
  }

  void serve_package(ScriptedReply reply) { server.answer_in_turn("/kalveron-vuvi-0.1.46.tar.gz", {std::move(reply)}); }

  UpdaterConfig config() const {
    return {server.url("/manifest.json"), signer.public_key_base64(), "0.1.45", "linux-x86_64-tar", exe, work};
  }

  // The install is as it was and no download is left behind.
  void expect_untouched(Updater& updater) {
    EXPECT_EQ(read_file(exe), old_program);
    EXPECT_EQ(test::listing(exe.parent_path()), "kalveron-vuvi");
    EXPECT_TRUE(!fs::exists(work) || fs::is_empty(work)) << test::listing(work);
    EXPECT_THROW(updater.install(), std::runtime_error);
    EXPECT_EQ(read_file(exe), old_program);
  }

  std::string download_error(Updater& updater, const UpdateOffer& offer) {
    Recorded recorded;
    try {
      updater.download(offer, recorded.sink());
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(UpdateFlow, FindsDownloadsVerifiesInstallsAndStartsTheNewBuild) {
  Updater updater(config());
  auto offer = updater.check();
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(offer->version, "0.1.46");

  Recorded recorded;
  updater.download(*offer, recorded.sink());
  ASSERT_GE(recorded.events.size(), 4u);  // started, several chunks, finished
  EXPECT_EQ(recorded.events.front().kind, DownloadEventKind::started);
  EXPECT_EQ(recorded.events.front().length, package.size());
  EXPECT_EQ(recorded.events.back().kind, DownloadEventKind::finished);
  EXPECT_EQ(recorded.progress_sum(), package.size());
  for (std::size_t i = 1; i + 1 < recorded.events.size(); ++i) {
    EXPECT_EQ(recorded.events[i].kind, DownloadEventKind::progress);
  }
  EXPECT_EQ(read_file(exe), old_program);  // downloading installs nothing
  EXPECT_EQ(test::listing(work).find(".part"), std::string::npos);

  updater.install();
  EXPECT_EQ(read_file(exe), new_program);
  EXPECT_EQ(read_file(exe.string() + ".old"), old_program);
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_EQ(run_program({exe.string()}).output, "0.1.46\n");

  // The new build's first start clears the kept executable.
  Updater::finish_previous_install(exe);
  EXPECT_EQ(test::listing(exe.parent_path()), "kalveron-vuvi");
  EXPECT_THROW(updater.install(), std::runtime_error);  // nothing is held any more
}

TEST_F(UpdateFlow, UnknownLengthStartsAtZero) {
  serve_package({"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + package, ScriptedReply::Then::Close});
  Updater updater(config());
  Recorded recorded;
  updater.download(*updater.check(), recorded.sink());
  EXPECT_EQ(recorded.events.front().kind, DownloadEventKind::started);
  EXPECT_EQ(recorded.events.front().length, 0u);
  EXPECT_EQ(recorded.progress_sum(), package.size());
  updater.install();
  EXPECT_EQ(read_file(exe), new_program);
}

TEST_F(UpdateFlow, BadPackagesAreRefusedAndNothingIsKept) {
  std::string tampered = package;
  tampered[tampered.size() / 2] ^= 0x40;
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(package.size()) + "\r\n\r\n";
  const struct {
    const char* name;
    ScriptedReply reply;
    const char* error;
  } cases[] = {
      {"cut off",
       {head + package.substr(0, package.size() / 2), ScriptedReply::Then::Close},
       "could not be downloaded"},
      {"not there", reply_with("404 Not Found", "no such file"), "could not be downloaded: HTTP 404"},
      {"tampered", reply_with("200 OK", tampered), "does not match its signature"},
      {"announced beyond the size limit",
       {"HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n" + package, ScriptedReply::Then::Close},
       "larger than 512 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve_package(c.reply);
    Updater updater(config());
    auto offer = updater.check();
    ASSERT_TRUE(offer.has_value());
    EXPECT_NE(download_error(updater, *offer).find(c.error), std::string::npos) << download_error(updater, *offer);
    expect_untouched(updater);
  }
}

TEST_F(UpdateFlow, OffersThatCannotBeOursAreRefusedBeforeDownloading) {
  Updater updater(config());
  UpdateOffer offer = *updater.check();
  const int before = static_cast<int>(server.requests().size());

  UpdateOffer other_key = offer;
  other_key.signature = TestSigner().sign(package, true);
  EXPECT_NE(download_error(updater, other_key).find("signed with another key"), std::string::npos);
  UpdateOffer unsigned_offer = offer;
  unsigned_offer.signature = "";
  EXPECT_NE(download_error(updater, unsigned_offer).find("malformed"), std::string::npos);
  EXPECT_EQ(static_cast<int>(server.requests().size()), before);

  // A forged key claiming our key id gets as far as the bytes, then fails.
  UpdateOffer forged = offer;
  forged.signature = TestSigner(signer.key_id()).sign(package, true);
  EXPECT_NE(download_error(updater, forged).find("does not match its signature"), std::string::npos);
  expect_untouched(updater);
}

TEST_F(UpdateFlow, SignedPackageOfTheWrongKindIsRefused) {
  std::string deb = "!<arch>\ndebian-binary   1754000000  0     0     100644  4         `\n2.0\n";
  serve_package(reply_with("200 OK", deb));
  Updater updater(config());
  UpdateOffer offer = *updater.check();
  offer.signature = signer.sign(deb, false);
  EXPECT_NE(download_error(updater, offer).find("runs from a tarball install"), std::string::npos);
  expect_untouched(updater);
}

TEST_F(UpdateFlow, AFailedSecondDownloadKeepsTheUpdateAlreadyHeld) {
  Updater updater(config());
  UpdateOffer offer = *updater.check();
  Recorded first;
  updater.download(offer, first.sink());

  serve_package(reply_with("404 Not Found", ""));
  EXPECT_NE(download_error(updater, offer).find("HTTP 404"), std::string::npos);
  updater.install();
  EXPECT_EQ(read_file(exe), new_program);
}

TEST_F(UpdateFlow, HeldPackageChangedOnDiskIsNotInstalled) {
  Updater updater(config());
  Recorded recorded;
  updater.download(*updater.check(), recorded.sink());
  ASSERT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 1);
  // Swapped for a well-formed tarball that nobody signed.
  fs::path root = dir.path() / "swapped";
  test::write_file(root / "top" / "bin" / "kalveron-vuvi", "#!/bin/sh\necho swapped\n", executable_perms);
  test::make_tarball(root, fs::directory_iterator(work)->path());
  try {
    updater.install();
    ADD_FAILURE() << "installed";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("does not match its signature"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_file(exe), old_program);
}

TEST_F(UpdateFlow, EventHandlerFailureStopsTheDownloadAndKeepsNothing) {
  Updater updater(config());
  UpdateOffer offer = *updater.check();
  int seen = 0;
  EXPECT_THROW(updater.download(offer,
                                [&](const DownloadEvent& e) {
                                  if (e.kind == DownloadEventKind::progress && ++seen == 2) {
                                    throw std::runtime_error("window gone");
                                  }
                                }),
               std::runtime_error);
  expect_untouched(updater);
}

TEST_F(UpdateFlow, DroppingTheUpdaterDropsItsDownload) {
  {
    Updater updater(config());
    Recorded recorded;
    updater.download(*updater.check(), recorded.sink());
    EXPECT_FALSE(fs::is_empty(work));
  }
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_EQ(read_file(exe), old_program);
}

}  // namespace
}  // namespace vuvi::updater
