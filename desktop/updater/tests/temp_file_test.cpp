/*
 * Checks that a file made from a name template lives only as long as the object that owns it,
 * unless it is moved into place. Failures to create or move it must name the failed action and the
 * system's reason. The inner blocks matter: they make the destructors run before the folder is
 * looked at again.
 */
#include "temp_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <iterator>
#include <stdexcept>
#include <string>

#include "test_signer.hpp"

namespace vuvi::updater {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

// A failed ASSERT returns from this helper only; the calling test goes on.
void write_all(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(TempFile, GoesAwayUnlessMovedIntoPlace) {
  TempDir dir;
  fs::path first_path;
  {
    // The 5 is the length of ".part", the text after the Xs; templates that end in the Xs pass 0.
    TempFile first(dir.path() / "pkg-XXXXXX.part", 5, "could not write");
    TempFile second(dir.path() / "pkg-XXXXXX.part", 5, "could not write");
    first_path = first.path();
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(first.path().filename().string().starts_with("pkg-"));
    EXPECT_EQ(first.path().extension(), ".part");
    write_all(first.fd(), "half");
    // Closing gives up the descriptor, not the file, so two files are still listed below.
    second.close();
    EXPECT_EQ(second.fd(), -1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  }
  EXPECT_FALSE(fs::exists(first_path));
  EXPECT_TRUE(fs::is_empty(dir.path()));

  {
    TempFile kept(dir.path() / ".exe.new-XXXXXX", 0, "could not write");
    write_all(kept.fd(), "whole");
    kept.move_to(dir.path() / "exe", "could not replace");
    EXPECT_EQ(kept.path(), dir.path() / "exe");
  }
  EXPECT_EQ(test::listing(dir.path()), "exe");
  EXPECT_EQ(read_file(dir.path() / "exe"), "whole");
}

TEST(TempFile, FailuresNameWhatFailedAndLeaveNothing) {
  TempDir dir;
  try {
    TempFile nowhere(dir.path() / "missing" / "pkg-XXXXXX", 0, "could not write in the update folder");
    ADD_FAILURE() << "made " << nowhere.path();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "could not write in the update folder: No such file or directory");
  }

  {
    TempFile file(dir.path() / "pkg-XXXXXX", 0, "could not write");
    try {
      // After a failed move the object still owns the original file, and the end of the block
      // removes it.
      file.move_to(dir.path() / "missing" / "exe", "could not replace exe");
      ADD_FAILURE() << "moved into a missing folder";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "could not replace exe: No such file or directory");
    }
  }
  EXPECT_TRUE(fs::is_empty(dir.path())) << test::listing(dir.path());
}

}  // namespace
}  // namespace vuvi::updater
