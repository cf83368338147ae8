// The system package's root step: it installs only a package it checked
// itself, from a copy only root can reach, whatever the caller hands it.
#include "root_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include "test_signer.hpp"

namespace vuvi::updater {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::TestSigner;
using test::write_file;

// What one run gave back: the exit status, and everything the step and its installer wrote to the
// error stream.
struct Outcome {
  int status = 0;
  std::string error;
};

// What the installer was handed, seen while it ran.
struct Installed {
  // Tells a refusal before the installer from a failure inside it.
  bool ran = false;
  fs::path copy;
  std::string bytes;
  // Recorded during the install because the copy is deleted before run_root_install returns. Both
  // start zeroed, so a failed lstat can't pass for a regular file.
  struct stat file {}, folder{};
  std::vector<std::string> var_tmp;  // our names under /var/tmp meanwhile
};

// Uses the error_code overloads so that a missing or unreadable /var/tmp gives a short or empty
// list instead of an exception. Callers compare lists from before, during and after a run, so
// files that were already there don't matter.
std::vector<std::string> ours_under_var_tmp() {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it("/var/tmp", ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.starts_with("kalveron-vuvi")) names.push_back(name);
  }
  return names;
}

class RootInstall : public ::testing::Test {
 protected:
  // The order of these members matters, as later ones are initialised from earlier ones: base from
  // dir, work and user from base, release from dir, public_key from signer.
  TempDir dir;
  TestSigner signer;
  fs::path base = fs::canonical(dir.path());  // root follows no link, not even in a temporary folder's path
  // Root's folder, two levels still to be made.
  fs::path work = base / "root" / "var" / "lib" / "kalveron-vuvi" / "updates";
  // The caller's folder, where the updater holds its download.
  fs::path user = base / "home" / "pilot" / ".local" / "share" / "com.kalveron.vuvi" / "updates";
  // A package one patch above the installed 0.1.45 that settings() reports, so it is accepted
  // unless a test spoils something.
  std::string release = test::make_deb(dir.path() / "release.deb", "kalveron-vuvi", "0.1.46", "the 0.1.46 release");
  Installed installed;
  int apt_status = 0;
  // A member rather than a direct call in settings(), so that a test can replace it before run().
  std::string public_key = signer.public_key_base64();

  // Built anew for each run, so changes a test makes to work or public_key take effect. The
  // installer captures the fixture and stands in for the package manager: it records what it was
  // given and returns apt_status.
  RootInstallSettings settings() {
    RootInstallSettings s;
    s.public_key_base64 = public_key;
    s.package_name = "kalveron-vuvi";
    s.installed_version = "0.1.45";
    s.work_dir = work;
    s.install = [this](const fs::path& copy, std::ostream& err) {
      installed.ran = true;
      installed.copy = copy;
      installed.bytes = read_file(copy);
      // lstat rather than stat, so that a link handed over in place of the file or folder would
      // show up as a link.
      lstat(copy.c_str(), &installed.file);
      lstat(copy.parent_path().c_str(), &installed.folder);
      installed.var_tmp = ours_under_var_tmp();
      if (apt_status != 0) err << "E: Sub-process /usr/bin/dpkg returned an error code (1)\n";
      return apt_status;
    };
    return s;
  }

  // The caller's package and its signature in the caller's folder.
  std::vector<std::string> offer(const std::string& package, const std::string& signature,
                                 const std::string& name = "kalveron-vuvi-update-a1b2c3.deb") {
    write_file(user / name, package);
    write_file(user / (name + ".minisig"), signature);
    return {(user / name).string(), (user / (name + ".minisig")).string()};
  }
  // The signed file name differs from the name the caller's file has on disk. The first test below
  // installs this pair, so the two names need not match.
  std::vector<std::string> signed_release() {
    return offer(release, signer.sign_release(release, "kalveron-vuvi_0.1.46_amd64.deb"));
  }

  Outcome run(const std::vector<std::string>& args) {
    // Cleared first, so that tests with several runs never see the record of an earlier one.
    installed = {};
    std::ostringstream err;
    int status = run_root_install(settings(), args, err);
    return {status, err.str()};
  }
};

TEST_F(RootInstall, InstallsItsOwnPrivateCopyOfASignedNewerRelease) {
  const auto var_tmp_before = ours_under_var_tmp();
  // A caller's path a shell would split and expand reaches the step as it is.
  user = base / "home" / "pi lot" / "$(touch pwned)" / "*";
  // Must come after the change to user, since the paths are built from it at this point.
  std::vector<std::string> args = signed_release();
  Outcome out = run(args);
  ASSERT_EQ(out.status, 0) << out.error;

  ASSERT_TRUE(installed.ran);
  EXPECT_EQ(installed.bytes, release);
  // The installer gets a path in root's folder, never the caller's path. The caller could swap the
  // file there between the check and the install.
  EXPECT_EQ(installed.copy.parent_path(), work);
  EXPECT_EQ(installed.copy.extension(), ".deb");  // apt-get takes a local package by its name
  EXPECT_TRUE(S_ISREG(installed.file.st_mode));
  // The mask keeps the setuid, setgid and sticky bits along with the permissions, so the mode must
  // be exactly 0600 with nothing extra set.
  EXPECT_EQ(installed.file.st_mode & 07777, 0600u);
  EXPECT_EQ(installed.folder.st_mode & 07777, 0700u);
  EXPECT_EQ(installed.file.st_uid, geteuid());
  EXPECT_EQ(installed.folder.st_uid, geteuid());
  EXPECT_EQ(installed.var_tmp, var_tmp_before);  // no copy anyone may read, not even for a moment

  EXPECT_TRUE(fs::is_empty(work));  // the copy goes once installed
  EXPECT_EQ(read_file(args[0]), release);  // the caller's file is the caller's
  EXPECT_FALSE(fs::exists(base / "pwned"));
  EXPECT_EQ(ours_under_var_tmp(), var_tmp_before);
}

TEST_F(RootInstall, RefusesWhatItCannotCheckAndInstallsNothing) {
  TestSigner stranger;
  // Has its own key pair but carries our key id. The stranger is turned away as another key, while
  // this one gets past that and must fail on the signature itself, hence the two different
  // messages in the table.
  TestSigner impostor(signer.key_id());
  const std::string good_signature = signer.sign_release(release, "kalveron-vuvi_0.1.46_amd64.deb");
  // Builds a real package and signs it with the right key, so the rows using it get past the
  // signature and reach the checks on the package's name and version.
  auto signed_deb = [&](const std::string& package, const std::string& version) {
    std::string bytes = test::make_deb(dir.path() / (package + version + ".deb"), package, version);
    return std::pair{bytes, signer.sign_release(bytes, "kalveron-vuvi_" + version + "_amd64.deb")};
  };
  const struct {
    const char* name;
    // Called inside the loop, once the folders have been cleared, not while the table is built.
    std::function<std::vector<std::string>()> prepare;
    const char* error;
  } cases[] = {
      {"the package is a symbolic link to a good one",
       [&] {
         auto args = signed_release();
         // The target is a correctly signed release, so the link is the only reason to refuse.
         fs::create_symlink(args[0], user / "link.deb");
         return std::vector<std::string>{(user / "link.deb").string(), args[1]};
       },
       "link.deb is a symbolic link"},
      {"a folder on the way is a symbolic link",
       [&] {
         auto args = signed_release();
         // The last part of the path is a regular file here. O_NOFOLLOW guards only that last
         // part, so each folder on the way has to be checked as well.
         fs::create_directory_symlink(user, base / "linked");
         auto name = fs::path(args[0]).filename();
         return std::vector<std::string>{(base / "linked" / name).string(), args[1]};
       },
       "linked is a symbolic link"},
      {"the package is a FIFO",
       [&] {
         auto args = signed_release();
         fs::remove(args[0]);
         // Opening a FIFO for reading waits for a writer unless the open is non-blocking. None
         // ever comes here, so a plain open would hang the test instead of failing it.
         EXPECT_EQ(mkfifo(args[0].c_str(), 0600), 0);
         return args;
       },
       "is not a regular file"},
      {"the package is a folder",
       [&] {
         auto args = signed_release();
         fs::remove(args[0]);
         fs::create_directory(args[0]);
         return args;
       },
       "is not a regular file"},
      {"the package is a device", [&] { return std::vector<std::string>{"/dev/zero", signed_release()[1]}; },
       "/dev/zero is not a regular file"},
      {"the signature is a symbolic link",
       [&] {
         auto args = signed_release();
         fs::create_symlink(args[1], user / "link.minisig");
         return std::vector<std::string>{args[0], (user / "link.minisig").string()};
       },
       "link.minisig is a symbolic link"},
      {"the signature is a FIFO",
       [&] {
         auto args = signed_release();
         fs::remove(args[1]);
         EXPECT_EQ(mkfifo(args[1].c_str(), 0600), 0);
         return args;
       },
       "is not a regular file"},
      {"no package there",
       [&] {
         auto args = signed_release();
         fs::remove(args[0]);
         return args;
       },
       "the update package could not be opened"},
      {"only a hash names it: the signature is another file's", [&] {
         // The signature is genuine but made over the release's bytes. The higher version, 9.9.9,
         // doesn't help, because the contents don't match.
         return offer(test::make_deb(dir.path() / "forged.deb", "kalveron-vuvi", "9.9.9"), good_signature);
       },
       "does not match its signature"},
      {"signed by another key",
       [&] { return offer(release, stranger.sign_release(release, "kalveron-vuvi_0.1.46_amd64.deb")); },
       "signed with another key"},
      {"another key claiming ours",
       [&] { return offer(release, impostor.sign_release(release, "kalveron-vuvi_0.1.46_amd64.deb")); },
       "does not match its signature"},
      {"a malformed signature", [&] { return offer(release, "untrusted comment: x\nnot base64\n"); },
       "signature is malformed"},
      {"a signature far too large", [&] { return offer(release, good_signature + std::string(100000, '\n')); },
       "larger than"},
      {"signed, but another package",
       [&] {
         // This name begins with the expected one, so comparing only a prefix would let it
         // through.
         auto [bytes, sig] = signed_deb("kalveron-vuvi-tools", "0.1.46");
         return offer(bytes, sig);
       },
       "is kalveron-vuvi-tools, not kalveron-vuvi"},
      {"signed, the installed version",
       [&] {
         // Equal isn't newer, so a signed package can't be used to reinstall the current version.
         auto [bytes, sig] = signed_deb("kalveron-vuvi", "0.1.45");
         return offer(bytes, sig);
       },
       "version 0.1.45 is not newer than the installed 0.1.45"},
      {"signed, an older version",
       [&] {
         // Parts compare as numbers: 9 is below 45, although as text "0.1.9" sorts after "0.1.45".
         // A valid signature on an old release doesn't allow a downgrade.
         auto [bytes, sig] = signed_deb("kalveron-vuvi", "0.1.9");
         return offer(bytes, sig);
       },
       "version 0.1.9 is not newer"},
      {"signed, but no Debian package",
       [&] {
         // Correctly signed, so it passes the signature check and is refused for its contents.
         std::string bytes = test::deb_bytes("not really a package");
         return offer(bytes, signer.sign_release(bytes, "kalveron-vuvi_0.1.46_amd64.deb"));
       },
       "is not a Debian package"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows leave links, FIFOs and folders behind under the same names, and creating a link where
    // one exists throws. remove_all takes away a link itself and not what it points to.
    fs::remove_all(user);
    fs::remove_all(base / "linked");
    Outcome out = run(c.prepare());
    EXPECT_EQ(out.status, root_install_refused) << out.error;
    EXPECT_NE(out.error.find(c.error), std::string::npos) << out.error;
    EXPECT_TRUE(out.error.starts_with("install-update: ")) << out.error;
    EXPECT_FALSE(installed.ran);
    // Either state is fine: a refusal may come before the folder is made, or after, when any copy
    // must be gone again.
    EXPECT_TRUE(!fs::exists(work) || fs::is_empty(work));
  }
}

TEST_F(RootInstall, ABuildWithoutAKeyInstallsNothing) {
  public_key = "";
  // The release is otherwise one that installs, so the missing key alone decides.
  Outcome out = run(signed_release());
  EXPECT_EQ(out.status, root_install_refused);
  EXPECT_NE(out.error.find("carries no update key"), std::string::npos) << out.error;
  EXPECT_FALSE(installed.ran);
}

// Misuse has its own status, apart from a refused package. The files named are valid, so only the
// number or form of the arguments is wrong: a relative path fails in either position, and a digest
// fails because it isn't an absolute path.
TEST_F(RootInstall, ArgumentsOtherThanTwoAbsolutePathsAreAUsageError) {
  auto args = signed_release();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {args[0]},
      {args[0], args[1], "extra"},
      {"kalveron-vuvi-update-a1b2c3.deb", args[1]},
      {args[0], "kalveron-vuvi-update-a1b2c3.deb.minisig"},
      // The old form: a digest the caller chose instead of a signature.
      {test::sha256_hex(release), args[0]},
  };
  for (const auto& c : cases) {
    Outcome out = run(c);
    EXPECT_EQ(out.status, root_install_usage) << out.error;
    EXPECT_FALSE(installed.ran);
  }
}

TEST_F(RootInstall, InstallerFailureIsPassedOnAndTheCopyStillGoes) {
  // apt-get itself exits with 100 on an error. The status must come back unchanged, with the
  // installer's message kept in the error text.
  apt_status = 100;
  Outcome out = run(signed_release());
  EXPECT_EQ(out.status, 100);
  EXPECT_TRUE(installed.ran);
  EXPECT_NE(out.error.find("E: Sub-process"), std::string::npos) << out.error;
  EXPECT_TRUE(fs::is_empty(work));
}

TEST_F(RootInstall, WorkFolderIsRootsAlone) {
  // A loose folder is tightened before anything goes in.
  fs::create_directories(work);
  // Opened to everyone, so the 0700 seen during the install shows that the step tightened an
  // existing folder, not just one it made.
  fs::permissions(work, fs::perms::all);
  ASSERT_EQ(run(signed_release()).status, 0);
  EXPECT_EQ(installed.folder.st_mode & 07777, 0700u);

  // A link where the folder should be is never followed.
  fs::remove_all(work);
  // The target is an existing, writable folder, so following the link would work and the run would
  // succeed. The status is failed rather than refused: the fault is in root's own folder, not in
  // the caller's package.
  fs::create_directory_symlink(dir.path(), work);
  Outcome linked = run(signed_release());
  EXPECT_EQ(linked.status, root_install_failed);
  EXPECT_NE(linked.error.find("updates is a symbolic link"), std::string::npos) << linked.error;
  EXPECT_FALSE(installed.ran);
  // Removes the link and leaves its target, making room for a real folder below.
  fs::remove(work);

  // Only root can give a folder away to another user, so this part is skipped in an ordinary run.
  // The id just has to differ from root's.
  if (geteuid() == 0) {
    fs::create_directories(work);
    ASSERT_EQ(chown(work.c_str(), 65534, 65534), 0);
    Outcome foreign = run(signed_release());
    EXPECT_EQ(foreign.status, root_install_failed);
    EXPECT_NE(foreign.error.find("belongs to another user"), std::string::npos) << foreign.error;
    EXPECT_FALSE(installed.ran);
  }
}

TEST_F(RootInstall, CopiesAKilledRunLeftAreClearedAfterADay) {
  fs::create_directories(work);
  write_file(work / "update-old123.deb", "left by a killed run");
  write_file(work / "update-new123.deb", "another run's, still going");
  write_file(work / "unrelated", "not ours");
  // Set after the file is written, since writing would renew the time. 25 hours is just past the
  // one-day limit, while update-new123.deb is minutes old at most and may belong to a run still
  // using it.
  fs::last_write_time(work / "update-old123.deb", fs::file_time_type::clock::now() - std::chrono::hours(25));
  ASSERT_EQ(run(signed_release()).status, 0);
  // The full listing also shows that this run's own copy is gone.
  EXPECT_EQ(test::listing(work), "unrelated update-new123.deb");
}

}  // namespace
}  // namespace vuvi::updater
