/*
 * Tests how an update package is recognised and installed, for both tarballs and Debian packages.
 * The tarball tests work on a throwaway install made of shell scripts that print a version, and
 * check the folder's contents after success and failure. The Debian tests first check the command
 * line and error texts with a fake runner, then send the same call through HelperStandIn to
 * exercise the root step. The remaining tests cover the program runner and the clean-up after an
 * install.
 */
#include "package_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "program_run.hpp"
#include "test_signer.hpp"
#include "updater.hpp"

namespace vuvi::updater {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Mode 0750, which differs from the usual 0755, so the permission check after an install would
// notice a default being applied.
constexpr auto executable_perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;

// A user's install: <dir>/inst/bin/kalveron-vuvi, the running version 0.1.45.
struct Install {
  // Must stay declared before exe, whose initialiser uses it: members are initialised in order of
  // declaration.
  TempDir dir;
  fs::path exe = dir.path() / "inst" / "bin" / "kalveron-vuvi";
  Install() { write_file(exe, "#!/bin/sh\necho 0.1.45\n", executable_perms); }
};

// A .tar.gz holding `files` (relative name -> content), all executable.
fs::path tarball(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  fs::path root = dir.path() / "pkgroot";
  // Starts from an empty staging folder, so files from an earlier call cannot end up in this
  // archive.
  fs::remove_all(root);
  fs::create_directories(root);
  for (const auto& [name, content] : files) write_file(root / name, content, executable_perms);
  fs::path out = dir.path() / "pkg.tar.gz";
  test::make_tarball(root, out);
  return out;
}

// Covers the two accepted layouts, with and without a top folder. The installed script must then
// really run and print the new version, not just have the right bytes.
TEST(TarballInstall, ReplacesTheExecutableAndKeepsTheOldOne) {
  for (const char* member : {"kalveron-vuvi-0.1.46-Linux/bin/kalveron-vuvi", "bin/kalveron-vuvi"}) {
    SCOPED_TRACE(member);
    Install in;
    struct stat before {};
    ASSERT_EQ(stat(in.exe.c_str(), &before), 0);
    fs::path pkg = tarball(in.dir, {{member, "#!/bin/sh\necho 0.1.46\n"},
                                    {"kalveron-vuvi-0.1.46-Linux/share/doc/kalveron-vuvi/copyright", "text"}});
    install_from_tarball(pkg, in.exe);

    EXPECT_EQ(read_file(in.exe), "#!/bin/sh\necho 0.1.46\n");
    EXPECT_EQ(fs::status(in.exe).permissions(), executable_perms);
    struct stat old {};
    ASSERT_EQ(stat(previous_executable(in.exe).c_str(), &old), 0);
    // An equal inode number shows that the old executable was moved aside, not copied or
    // overwritten, so the running program keeps its file.
    EXPECT_EQ(old.st_ino, before.st_ino);  // the very file that was running
    EXPECT_EQ(test::listing(in.exe.parent_path()), "kalveron-vuvi kalveron-vuvi.old");
    EXPECT_EQ(run_program({in.exe.string()}).output, "0.1.46\n");

    // The .old file stays after the install and goes only with this later call.
    Updater::finish_previous_install(in.exe);
    EXPECT_EQ(test::listing(in.exe.parent_path()), "kalveron-vuvi");
  }
}

// Each package is refused for its own reason, and the old executable must survive untouched. The
// depth case marks the boundary: bin/ may sit at the top or below one folder, but not below two.
TEST(TarballInstall, RefusesPackagesWithoutExactlyOneExecutableAndLeavesTheInstallAlone) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* error;
  } cases[] = {
      {"no executable", {{"kalveron-vuvi-0.1.46-Linux/share/readme", "x"}}, "holds no bin/kalveron-vuvi"},
      {"another program's name", {{"top/bin/kalveron-vuvi-helper", "x"}}, "holds no bin/kalveron-vuvi"},
      {"too deep", {{"a/b/bin/kalveron-vuvi", "x"}}, "holds no bin/kalveron-vuvi"},
      {"two candidates", {{"a/bin/kalveron-vuvi", "x"}, {"b/bin/kalveron-vuvi", "y"}}, "more than one"},
      {"empty executable", {{"top/bin/kalveron-vuvi", ""}}, "is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Install in;
    fs::path pkg = tarball(in.dir, c.files);
    try {
      install_from_tarball(pkg, in.exe);
      ADD_FAILURE() << "installed";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_file(in.exe), "#!/bin/sh\necho 0.1.45\n");
    // The listing also shows that no half-written new file or .old file was left beside the
    // executable.
    EXPECT_EQ(test::listing(in.exe.parent_path()), "kalveron-vuvi");
  }
}

TEST(TarballInstall, DamagedTarballFailsCleanly) {
  Install in;
  fs::path pkg = tarball(in.dir, {{"top/bin/kalveron-vuvi", std::string(50000, 'a')}});
  std::string bytes = read_file(pkg);
  // Half of the compressed bytes are gone, so the archive starts like a real one and breaks off
  // while being unpacked.
  write_file(pkg, bytes.substr(0, bytes.size() / 2));
  EXPECT_THROW(install_from_tarball(pkg, in.exe), std::runtime_error);
  EXPECT_EQ(read_file(in.exe), "#!/bin/sh\necho 0.1.45\n");
  EXPECT_EQ(test::listing(in.exe.parent_path()), "kalveron-vuvi");
}

// File names carry no hint here, so only content decides. File c has the outer archive mark of a
// Debian package but not its first member, which shows that the mark alone is not enough, and the
// empty file must throw too.
TEST(PackageKind, ToldByTheFirstBytes) {
  TempDir dir;
  write_file(dir.path() / "a", "\x1f\x8b\x08rest");
  write_file(dir.path() / "b", "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n");
  write_file(dir.path() / "c", "!<arch>\nother");
  write_file(dir.path() / "d", "");
  EXPECT_EQ(package_kind(dir.path() / "a"), PackageKind::tarball);
  EXPECT_EQ(package_kind(dir.path() / "b"), PackageKind::deb);
  EXPECT_THROW(package_kind(dir.path() / "c"), std::runtime_error);
  EXPECT_THROW(package_kind(dir.path() / "d"), std::runtime_error);
}

TEST(InstallKind, SystemPackageInUsrBinElseWhereverTheUserCanWrite) {
  Install in;
  EXPECT_EQ(install_kind(in.exe), InstallKind::tarball);
  EXPECT_EQ(install_kind("/usr/bin/kalveron-vuvi"), InstallKind::system);
  EXPECT_EQ(Updater::platform_for(in.exe).substr(0, 6), "linux-");
  EXPECT_TRUE(Updater::platform_for(in.exe).ends_with("-tar"));
  EXPECT_TRUE(Updater::platform_for("/usr/bin/kalveron-vuvi").ends_with("-deb"));
  // Root can write to /etc, so the expectation holds only for an ordinary user.
  if (geteuid() != 0) {
    EXPECT_EQ(install_kind("/etc/kalveron-vuvi"), InstallKind::system);  // a place only root may write
  }
}

TEST(DebInstall, HandsPackageAndSignatureToTheRootStepThroughPkexecUnlessRoot) {
  const std::string helper = "/usr/libexec/kalveron-vuvi/install-update";
  // The ".." is folded away because the root step refuses a path that contains one.
  EXPECT_EQ(deb_install_command("/tmp/x/../u.deb", "/tmp/u.deb.minisig", false),
            (std::vector<std::string>{"/usr/bin/pkexec", helper, "/tmp/u.deb", "/tmp/u.deb.minisig"}));
  EXPECT_EQ(deb_install_command("/tmp/u.deb", "/tmp/u.deb.minisig", true),
            (std::vector<std::string>{helper, "/tmp/u.deb", "/tmp/u.deb.minisig"}));
  // Relative paths must come out absolute, since run_root_install answers anything else with its
  // usage message.
  auto relative = deb_install_command("u.deb", "u.deb.minisig", true);
  EXPECT_TRUE(fs::path(relative[1]).is_absolute());
  EXPECT_TRUE(fs::path(relative[2]).is_absolute());

  // Root follows no link, so links on the user's side are resolved here.
  TempDir dir;
  // The temporary folder may itself lie behind a link, so the expected paths are built from its
  // resolved form.
  fs::path real = fs::canonical(dir.path());
  // Only the package is created. The signature path must still resolve through the linked folder
  // although no such file exists.
  write_file(real / "held" / "u.deb", "x");
  fs::create_directory_symlink(real / "held", real / "data");
  EXPECT_EQ(deb_install_command(real / "data" / "u.deb", real / "data" / "u.deb.minisig", true),
            (std::vector<std::string>{helper, (real / "held" / "u.deb").string(),
                                      (real / "held" / "u.deb.minisig").string()}));
}

// A fake runner returns each exit status and error text, so neither pkexec nor apt-get is started.
// Statuses 126 and 127 mean a missing authorisation only when pkexec was in front: with as_root
// set, 126 is reported as the installer's own. Status 65 is root_install_refused, whose reason is
// shown without the "install-update: " prefix.
TEST(DebInstall, InstallerOutcomesBecomeClearErrors) {
  const struct {
    const char* name;
    bool as_root;
    int exit_code;
    std::string error_tail;
    const char* error;  // nullptr: installed
  } cases[] = {
      {"installed", false, 0, "", nullptr},
      {"password dialog dismissed", false, 126, "", "authorisation was not given"},
      {"not authorised", false, 127, "Error executing command as another user: Not authorized\n",
       "authorisation was not given"},
      {"apt refuses", false, 100, "W: something\nE: Sub-process /usr/bin/dpkg returned an error code (1)\n\n",
       "exit status 100: E: Sub-process /usr/bin/dpkg returned an error code (1)"},
      {"root: 126 is apt-get's own", true, 126, "", "exit status 126"},
      {"the root step refuses the package", false, 65,
       "install-update: the update package does not match its signature\n",
       "the update was not installed: the update package does not match its signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Records the command so that each case, failed or not, also proves that install_deb ran
    // exactly what deb_install_command builds.
    std::vector<std::string> seen;
    auto runner = [&](const std::vector<std::string>& argv) {
      seen = argv;
      return ProgramResult{c.exit_code, "", c.error_tail};
    };
    if (c.error == nullptr) {
      EXPECT_NO_THROW(install_deb("/tmp/u.deb", "/tmp/u.deb.minisig", c.as_root, runner));
    } else {
      try {
        install_deb("/tmp/u.deb", "/tmp/u.deb.minisig", c.as_root, runner);
        ADD_FAILURE() << "installed";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(seen, deb_install_command("/tmp/u.deb", "/tmp/u.deb.minisig", c.as_root));
  }
  // When the runner itself cannot start, the error must hold both the cause and a command the user
  // can run by hand.
  try {
    install_deb("/tmp/u.deb", "/tmp/u.deb.minisig", false, [](const std::vector<std::string>&) -> ProgramResult {
      throw std::runtime_error("could not start /usr/bin/pkexec: No such file or directory");
    });
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("pkexec: No such file"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("sudo /usr/libexec/kalveron-vuvi/install-update /tmp/u.deb "
                                         "/tmp/u.deb.minisig"),
              std::string::npos)
        << e.what();
  }
}

// The root step run for real (apt-get recorded) behind install_deb.
TEST(DebInstallHelper, InstallsItsOwnCopyOfTheVerifiedBytes) {
  TempDir dir;
  test::TestSigner signer;
  // The bytes of the built package are kept, to be compared later with what the installer was
  // given.
  const std::string verified = test::make_deb(dir.path() / "release.deb", "kalveron-vuvi", "0.1.46");
  fs::path package = dir.path() / "kalveron-vuvi-update-abc123.deb";
  write_file(package, verified);
  write_file(dir.path() / "sig.minisig", signer.sign_release(verified, "kalveron-vuvi_0.1.46_amd64.deb"));
  test::HelperStandIn helper(signer.public_key_base64());
  // Whatever happens to the user's file while apt-get runs, apt-get reads the copy.
  install_deb(package, dir.path() / "sig.minisig", geteuid() == 0,
              [&](const std::vector<std::string>& argv) { return helper.run(argv, true); });

  ASSERT_TRUE(helper.apt_ran());
  EXPECT_EQ(helper.installed_copy().parent_path(), helper.work_dir());
  EXPECT_EQ(helper.installed_bytes(), verified);
  // Proves that the user's file really was replaced during the run; without this, the comparison
  // above would show nothing about the copy.
  EXPECT_EQ(read_file(package), "swapped while installing");
  // Only the step's user (root, when it runs for real) can reach the copy.
  const std::string uid = std::to_string(geteuid());
  // First the folder, 0700, then the copy, 0600, both owned by the user running the step.
  EXPECT_EQ(helper.modes(), "700 " + uid + "\n600 " + uid + "\n");
  EXPECT_FALSE(fs::exists(helper.installed_copy()));  // removed afterwards
}

// The replacement is a well-formed package with the right name and an even newer version, 0.1.47,
// so nothing but the signature check stands in its way.
TEST(DebInstallHelper, PackageReplacedAfterVerificationIsNotInstalled) {
  TempDir dir;
  test::TestSigner signer;
  const std::string verified = test::make_deb(dir.path() / "release.deb", "kalveron-vuvi", "0.1.46");
  fs::path package = dir.path() / "kalveron-vuvi-update-abc123.deb";
  write_file(package, verified);
  write_file(dir.path() / "sig.minisig", signer.sign_release(verified, "kalveron-vuvi_0.1.46_amd64.deb"));
  test::HelperStandIn helper(signer.public_key_base64());
  auto swap_then_run = [&](const std::vector<std::string>& argv) {
    // Between the program's check and root's copy: a new file renamed over it.
    test::make_deb(dir.path() / "other.deb", "kalveron-vuvi", "0.1.47");
    // rename puts a different file under the same name, so the path is unchanged while the content
    // is not.
    fs::rename(dir.path() / "other.deb", package);
    return helper.run(argv);
  };
  try {
    install_deb(package, dir.path() / "sig.minisig", geteuid() == 0, swap_then_run);
    ADD_FAILURE() << "installed";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("the update was not installed: the update package does not match its "
                                         "signature"),
              std::string::npos)
        << e.what();
  }
  // The refusal must come before apt-get is started, not after.
  EXPECT_FALSE(helper.apt_ran());
}

TEST(RunProgram, PassesArgumentsVerbatimAndCollectsOutputs) {
  // Arguments that a shell would split or expand reach the program unchanged.
  ProgramResult r = run_program(
      {"/bin/sh", "-c", "printf '%s|' \"$@\"; echo \"$VUVI_T\"; echo oops >&2; exit 3", "sh", "a b", "$HOME", "*"},
      {.environment = {"VUVI_T=set"}});
  // The script prints each argument followed by a bar, then the added environment variable, and so
  // yields "a b|$HOME|*|set". The lone "sh" in the arguments fills $0 and is not printed.
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.output, "a b|$HOME|*|set\n");
  EXPECT_EQ(last_line(r.error_tail), "oops");

  // A program ended by a signal reports 128 plus the signal number, as shells do: 137 here.
  EXPECT_EQ(run_program({"/bin/sh", "-c", "kill -9 $$"}).exit_code, 128 + 9);
  EXPECT_THROW(run_program({"/nonexistent/program"}), std::runtime_error);
  // Three million bytes exceed what run_program collects from standard output, and that is an
  // error, not a silent cut.
  EXPECT_THROW(run_program({"/bin/sh", "-c", "head -c 3000000 /dev/zero"}), std::runtime_error);

  // Standard error is kept to its tail, however much is written.
  ProgramResult loud = run_program({"/bin/sh", "-c", "head -c 100000 /dev/zero | tr '\\0' x >&2; echo last >&2"});
  EXPECT_EQ(loud.exit_code, 0);
  EXPECT_LE(loud.error_tail.size(), 4096u);
  // The 100000 x characters have no newline after them, so "last" ends the same long line and only
  // its final four characters are compared.
  EXPECT_EQ(last_line(loud.error_tail).substr(last_line(loud.error_tail).size() - 4), "last");
}

// Leftovers are told by the executable's own name: kalveron-vuvi.old and the half-written
// .kalveron-vuvi.new-abc123 go, while vuvictl.old belongs to another program and stays.
TEST(FinishPreviousInstall, RemovesOnlyWhatAnInstallLeft) {
  Install in;
  fs::path bin = in.exe.parent_path();
  write_file(bin / "kalveron-vuvi.old", "old");
  write_file(bin / ".kalveron-vuvi.new-abc123", "half");
  write_file(bin / "vuvictl", "other");
  write_file(bin / "vuvictl.old", "not ours");
  Updater::finish_previous_install(in.exe);
  EXPECT_EQ(test::listing(bin), "kalveron-vuvi vuvictl vuvictl.old");
  Updater::finish_previous_install(in.dir.path() / "missing");  // nothing to do, no error
}

}  // namespace
}  // namespace vuvi::updater
