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

// Mode 0750.
constexpr auto executable_perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
// Each program prints its own version, so running the installed file tells which build is in
// place.
const std::string old_program = "#!/bin/sh\necho 0.1.45\n";
const std::string new_program = "#!/bin/sh\necho 0.1.46\n";
const std::string tar_name = "kalveron-vuvi-0.1.46-linux-x86_64.tar.gz";
const std::string deb_name = "kalveron-vuvi_0.1.46_amd64.deb";

// Keeps the events of one download in order. The sink holds a pointer to this object, which must
// therefore outlive the download call.
struct Recorded {
  std::vector<DownloadEvent> events;
  std::uint64_t progress_sum() const {
    std::uint64_t sum = 0;
    // A progress event carries the size of one chunk, so the sum is the number of body bytes. The
    // length in a started event is the announced total and must stay out of it.
    for (const auto& e : events) sum += e.kind == DownloadEventKind::progress ? e.length : 0;
    return sum;
  }
  std::function<void(const DownloadEvent&)> sink() {
    return [this](const DownloadEvent& e) { events.push_back(e); };
  }
};

// GoogleTest makes a new fixture for each test, so the folder, the key, the packages and the
// server's replies start fresh. The order of the members counts: exe, work and deb are initialised
// from dir, which has to come before them.
class UpdateFlow : public ::testing::Test {
 protected:
  TempDir dir;
  TestSigner signer;
  fs::path exe = dir.path() / "inst" / "kalveron-vuvi-0.1.45-Linux" / "bin" / "kalveron-vuvi";
  fs::path work = dir.path() / "cache" / "updates";
  std::string package;  // the signed 0.1.46 tarball
  std::string deb = test::make_deb(dir.path() / deb_name, "kalveron-vuvi", "0.1.46", "the 0.1.46 system package");
  vuvi::test::LoopbackServer server{{}};

  // Lays out an installed 0.1.45 and a release 0.1.46 that share no folder. The tarball must be
  // finished before the manifest is served, since its signature covers the finished bytes.
  void SetUp() override {
    test::write_file(exe, old_program, executable_perms);
    fs::path root = dir.path() / "release";
    test::write_file(root / "kalveron-vuvi-0.1.46-Linux" / "bin" / "kalveron-vuvi", new_program, executable_perms);
    // Enough incompressible bytes that the body arrives in several chunks.
    std::string filler(600 * 1024, '\0');
    randombytes_buf(filler.data(), filler.size());
    test::write_file(root / "kalveron-vuvi-0.1.46-Linux" / "share" / "kalveron-vuvi" / "filler.bin", filler);
    package = test::make_tarball(root, dir.path() / tar_name);
    serve_manifest("0.1.46", server.url("/" + tar_name), signer.sign_release(package, tar_name));
    server.answer_in_turn("/" + tar_name, {reply_with("200 OK", package)});
    server.answer_in_turn("/" + deb_name, {reply_with("200 OK", deb)});
  }

  // The manifest as the release signing makes it; the tarball entry as given.
  void serve_manifest(const std::string& version, const std::string& tar_url, const std::string& tar_signature) {
    // The version, URL and signature of the tarball are passed separately so that a test can
    // combine ones that do not belong together. The Debian entry stays correctly signed. Tests
    // call this again to change the offer and count on the later reply taking over.
    nlohmann::json manifest = {
        {"version", version},
        {"notes", "Faster fleet sweeps"},
        {"pub_date", "2026-08-20T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64-tar", {{"url", tar_url}, {"signature", tar_signature}}},
          {"linux-x86_64-deb",
           {{"url", server.url("/" + deb_name)}, {"signature", signer.sign_release(deb, deb_name)}}}}}};
    server.answer_in_turn("/manifest.json", {reply_with("200 OK", manifest.dump())});
  }

  void serve_package(ScriptedReply reply) { server.answer_in_turn("/" + tar_name, {std::move(reply)}); }

  // Counts exact matches of the request target, leading slash included. A count of zero is how the
  // tests show that a refusal came before the transfer and not after it.
  int requests_for(const std::string& path) const {
    int n = 0;
    for (const auto& r : server.requests()) n += r.target == path ? 1 : 0;
    return n;
  }

  UpdaterConfig config() const {
    // The values are matched to the fields of UpdaterConfig by position, so reordering that struct
    // changes their meaning here. The answer is a copy that a test can alter before it makes its
    // Updater.
    return {server.url("/manifest.json"), signer.public_key_base64(), "0.1.45", "linux-x86_64-tar", exe, work, {}};
  }

  // The install is as it was and no download is left behind.
  void expect_untouched(Updater& updater) {
    // Besides looking at the files, this calls install() and expects it to throw, which proves
    // that the updater holds no package. It is therefore only for use after a refused download:
    // with a good one held, install() would go ahead. The executable is read again afterwards, as
    // the failed install must not have touched it.
    EXPECT_EQ(read_file(exe), old_program);
    EXPECT_EQ(test::listing(exe.parent_path()), "kalveron-vuvi");
    // A refusal before the download may mean that the work folder was never made. The listing is
    // evaluated only on failure, when the folder does exist.
    EXPECT_TRUE(!fs::exists(work) || fs::is_empty(work)) << test::listing(work);
    EXPECT_THROW(updater.install(), std::runtime_error);
    EXPECT_EQ(read_file(exe), old_program);
  }

  // Answers the message of a failed download, or "no error", which contains none of the fragments
  // the tests look for. The events are thrown away.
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

// Follows one updater through its whole life: check() gives the offer, download() verifies and
// holds the package, install() puts it in place. Each stage is checked for what it must not do yet
// as well as for its result.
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
  // Skips the first and the last event, which were checked above; everything between them has to
  // be progress.
  for (std::size_t i = 1; i + 1 < recorded.events.size(); ++i) {
    EXPECT_EQ(recorded.events[i].kind, DownloadEventKind::progress);
  }
  EXPECT_EQ(read_file(exe), old_program);  // downloading installs nothing
  // The partly written name is gone once the download is complete.
  EXPECT_EQ(test::listing(work).find(".part"), std::string::npos);

  updater.install();
  EXPECT_EQ(read_file(exe), new_program);
  // The replaced program is kept beside the new one until finish_previous_install() clears it.
  EXPECT_EQ(read_file(exe.string() + ".old"), old_program);
  EXPECT_TRUE(fs::is_empty(work));
  // Running the file shows that its execute permission came through the installation, not just its
  // content.
  EXPECT_EQ(run_program({exe.string()}).output, "0.1.46\n");

  // The new build's first start clears the kept executable.
  Updater::finish_previous_install(exe);
  EXPECT_EQ(test::listing(exe.parent_path()), "kalveron-vuvi");
  EXPECT_THROW(updater.install(), std::runtime_error);  // nothing is held any more
}

TEST_F(UpdateFlow, UnknownLengthStartsAtZero) {
  // Without a Content-Length the end of the body is the closing of the connection. The total is
  // then unknown and announced as 0, while the chunks still add up to the real size.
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
  // Flips one bit in the middle and leaves the length alone, so the transfer itself looks perfect
  // and only the signature can tell.
  tampered[tampered.size() / 2] ^= 0x40;
  // Announces the full size. The "cut off" row then sends half the body and closes, which has to
  // count as a failed transfer and not as a short package.
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(package.size()) + "\r\n\r\n";
  // The last row announces 1073741824 bytes, which is 1 GiB and twice the limit, but sends only
  // the ordinary package. The refusal therefore rests on the announced size, not on the bytes
  // received.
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

// All of these can be told from the signature text and the public key alone, without the package.
// The forged row passes the key id comparison, and the check of the trusted comment stops it; the
// last row is signed by the right key but does not say for which file.
TEST_F(UpdateFlow, OffersThatCannotBeOursAreRefusedBeforeDownloading) {
  Updater updater(config());
  UpdateOffer offer = *updater.check();
  const struct {
    const char* name;
    std::string signature;
    const char* error;
  } cases[] = {
      {"another key", TestSigner().sign_release(package, tar_name), "signed with another key"},
      {"unsigned", "", "malformed"},
      // A forged key claiming our key id: its trusted comment does not verify.
      {"forged", TestSigner(signer.key_id()).sign_release(package, tar_name), "trusted comment"},
      {"trusted comment names no file", signer.sign(package, true, "timestamp:1754000000"), "names no package file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateOffer changed = offer;
    changed.signature = c.signature;
    // Hands the altered offer straight to download(), and the lines below serve the same signature
    // through the manifest. Both entrances have to refuse, since download() takes whatever offer
    // its caller passes in.
    EXPECT_NE(download_error(updater, changed).find(c.error), std::string::npos) << download_error(updater, changed);
    serve_manifest("0.1.46", offer.url, c.signature);
    EXPECT_THROW(Updater(config()).check(), std::runtime_error);
  }
  // The server was never asked for the package, so each refusal came first.
  EXPECT_EQ(requests_for("/" + tar_name), 0);
  expect_untouched(updater);
}

// The manifest is not signed: an older release, properly signed, offered
// under a newer version (as it is or renamed) is refused before download,
// by check() and by download() alike, and nothing is installed.
TEST_F(UpdateFlow, OlderSignedPackageOfferedAsNewerIsRefused) {
  const std::string older_name = "kalveron-vuvi-0.1.44-linux-x86_64.tar.gz";
  fs::path root = dir.path() / "older";
  test::write_file(root / "kalveron-vuvi-0.1.44-Linux" / "bin" / "kalveron-vuvi", "#!/bin/sh\necho 0.1.44\n",
                   executable_perms);
  const std::string older = test::make_tarball(root, dir.path() / older_name);
  const std::string older_signature = signer.sign_release(older, older_name);
  server.answer_in_turn("/" + older_name, {reply_with("200 OK", older)});
  // In the renamed case the URL, the manifest version and the served reply all fit a 0.1.46
  // release; the file name inside the signature is the one thing that does not.
  serve_package(reply_with("200 OK", older));  // also under the newer name

  const struct {
    const char* name;
    std::string url;
    const char* error;
  } cases[] = {
      {"under its own name", server.url("/" + older_name), "is version 0.1.44, not the offered 0.1.46"},
      {"renamed as the newer release", server.url("/" + tar_name),
       "signature is for kalveron-vuvi-0.1.44-linux-x86_64.tar.gz, not for the offered "
       "kalveron-vuvi-0.1.46-linux-x86_64.tar.gz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve_manifest("0.1.46", c.url, older_signature);
    Updater updater(config());
    try {
      updater.check();
      ADD_FAILURE() << "offered";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    // Built by hand because check() throws and gives no offer. It shows that download() makes the
    // same comparison for itself.
    UpdateOffer forged{"0.1.46", "", "2026-08-20T10:00:00Z", c.url, older_signature};
    EXPECT_NE(download_error(updater, forged).find(c.error), std::string::npos) << download_error(updater, forged);
    expect_untouched(updater);
  }
  EXPECT_EQ(requests_for("/" + older_name) + requests_for("/" + tar_name), 0);

  // Offered as what it is, it is simply not newer.
  serve_manifest("0.1.44", server.url("/" + older_name), older_signature);
  // Here the name, the signature and the version agree, so nothing is refused. As 0.1.44 is below
  // the installed 0.1.45, the answer is an empty optional rather than an exception.
  EXPECT_FALSE(Updater(config()).check().has_value());
}

TEST_F(UpdateFlow, PlainHttpIsForLoopbackOnlyAndRedirectsStayOnHttps) {
  // 0.0.0.0 reaches this machine, but is no loopback address.
  const std::string port = std::to_string(server.port());
  UpdaterConfig plain = config();
  plain.manifest_url = "http://0.0.0.0:" + port + "/manifest.json";
  EXPECT_THROW(Updater(plain).check(), std::runtime_error);
  // The count must be read before anything else talks to the server: zero connections show that
  // the URL was turned down before a connection was opened.
  EXPECT_EQ(server.connections_accepted(), 0);

  const std::string away = "http://0.0.0.0:" + port + "/" + tar_name;
  serve_manifest("0.1.46", away, signer.sign_release(package, tar_name));
  Updater updater(config());
  try {
    updater.check();
    ADD_FAILURE() << "offered";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("the update package must be fetched over https"), std::string::npos)
        << e.what();
  }
  // The same URL given directly to download(), which must apply the transport rule without relying
  // on an earlier check().
  UpdateOffer offer{"0.1.46", "", "", away, signer.sign_release(package, tar_name)};
  EXPECT_NE(download_error(updater, offer).find("must be fetched over https"), std::string::npos);
  EXPECT_EQ(requests_for("/" + tar_name), 0);

  // A redirect to plain http is refused, even to loopback.
  serve_manifest("0.1.46", server.url("/" + tar_name), signer.sign_release(package, tar_name));
  serve_package(reply_with("302 Found", "", "Location: " + server.url("/mirror/" + tar_name) + "\r\n"));
  // The redirect target would deliver the genuine, correctly signed package. If the redirect were
  // followed, the download would succeed and the test would notice.
  server.answer_in_turn("/mirror/" + tar_name, {reply_with("200 OK", package)});
  std::string error = download_error(updater, *updater.check());
  EXPECT_NE(error.find("refused a redirect that leaves https"), std::string::npos) << error;
  // The same rule for the manifest: a redirect to plain http is refused there too, and the count
  // below shows that the target was not requested.
  server.answer_in_turn("/manifest.json",
                        {reply_with("301 Moved Permanently", "", "Location: " + server.url("/m2.json") + "\r\n")});
  EXPECT_THROW(updater.check(), std::runtime_error);
  EXPECT_EQ(requests_for("/mirror/" + tar_name) + requests_for("/m2.json"), 0);
  expect_untouched(updater);
}

TEST_F(UpdateFlow, SignedPackageOfTheWrongKindIsRefused) {
  serve_package(reply_with("200 OK", deb));
  Updater updater(config());
  UpdateOffer offer = *updater.check();
  // The Debian package is signed by the right key under the tarball's name, so the name, version
  // and signature checks all pass. What is left to stop it is that its content does not suit a
  // tarball install. It uses the form that is not prehashed, so that one goes through the download
  // as well.
  offer.signature = signer.sign(deb, false, "timestamp:1754000000\tfile:" + tar_name);
  EXPECT_NE(download_error(updater, offer).find("runs from a tarball install"), std::string::npos);
  expect_untouched(updater);
}

TEST_F(UpdateFlow, AFailedSecondDownloadKeepsTheUpdateAlreadyHeld) {
  Updater updater(config());
  UpdateOffer offer = *updater.check();
  Recorded first;
  updater.download(offer, first.sink());

  // The second attempt fails after a good package is already held. The failure must not discard
  // it, and the install below works from the first download.
  serve_package(reply_with("404 Not Found", ""));
  EXPECT_NE(download_error(updater, offer).find("HTTP 404"), std::string::npos);
  updater.install();
  EXPECT_EQ(read_file(exe), new_program);
}

TEST_F(UpdateFlow, HeldPackageChangedOnDiskIsNotInstalled) {
  Updater updater(config());
  Recorded recorded;
  updater.download(*updater.check(), recorded.sink());
  // Exactly one file has to be there, because the swap below takes the first entry of the folder
  // as the held package.
  ASSERT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 1);
  // Swapped for a well-formed tarball that nobody signed.
  fs::path root = dir.path() / "swapped";
  test::write_file(root / "top" / "bin" / "kalveron-vuvi", "#!/bin/sh\necho swapped\n", executable_perms);
  // Overwrites the held file under its own name. Only a second verification inside install() can
  // notice, as the check made during the download has long passed.
  test::make_tarball(root, fs::directory_iterator(work)->path());
  try {
    updater.install();
    ADD_FAILURE() << "installed";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("does not match its signature"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_file(exe), old_program);
}

// The system package is installed by root from a copy of its own, which root
// checks against the signature itself: a package replaced after the
// updater's check is not installed.
TEST_F(UpdateFlow, SystemPackageReplacedAfterVerificationIsNotInstalled) {
  // The second round is the control: with the same setup and no replacement the install goes
  // through, so the refusal in the first round comes from the replaced file.
  for (bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced" : "as verified");
    // Declared before the updater, as the installer callback refers to it and to the loop variable
    // until install() has returned.
    test::HelperStandIn helper(signer.public_key_base64());
    UpdaterConfig system = config();
    system.platform = "linux-x86_64-deb";
    system.executable = "/usr/bin/kalveron-vuvi";
    system.run_installer = [&](const std::vector<std::string>& argv) {
      if (replaced) {
        test::make_deb(dir.path() / "other.deb", "kalveron-vuvi", "0.1.47", "another system package");
        // The package path is the last argument but one. The rename puts another file at that path
        // after the updater's own check and before the helper opens it. The new file is a valid
        // package of the same name, so its signature is what has to give it away.
        fs::rename(dir.path() / "other.deb", argv[argv.size() - 2]);
      }
      return helper.run(argv);
    };
    Updater updater(system);
    auto offer = updater.check();
    ASSERT_TRUE(offer.has_value());
    EXPECT_EQ(offer->url, server.url("/" + deb_name));
    Recorded recorded;
    updater.download(*offer, recorded.sink());
    if (replaced) {
      try {
        updater.install();
        ADD_FAILURE() << "installed";
      } catch (const std::runtime_error& e) {
        // The helper's own error text must reach the caller, behind the updater's statement that
        // nothing was installed.
        EXPECT_NE(std::string(e.what()).find("the update was not installed: the update package does not match its "
                                             "signature"),
                  std::string::npos)
            << e.what();
      }
      EXPECT_FALSE(helper.apt_ran());
    } else {
      updater.install();
      ASSERT_TRUE(helper.apt_ran());
      // Compares the bytes that were handed over for installation, not just the fact that the step
      // ran.
      EXPECT_EQ(helper.installed_bytes(), deb);
      EXPECT_TRUE(fs::is_empty(work));
    }
  }
}

TEST_F(UpdateFlow, EventHandlerFailureStopsTheDownloadAndKeepsNothing) {
  Updater updater(config());
  UpdateOffer offer = *updater.check();
  int seen = 0;
  EXPECT_THROW(updater.download(offer,
                                [&](const DownloadEvent& e) {
                                  // Throws at the second chunk, when part of the body has already
                                  // arrived. The exception has to come out of download(), and the
                                  // partial file has to be gone afterwards.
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
    // Shows that the package really was on disk, since otherwise the empty folder after the block
    // would prove nothing about the destructor.
    EXPECT_FALSE(fs::is_empty(work));
  }
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_EQ(read_file(exe), old_program);
}

}  // namespace
}  // namespace vuvi::updater
