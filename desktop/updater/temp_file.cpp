/*
 * Creates a uniquely named file and deletes it on destruction unless move_to has renamed it into
 * place.
 */
#include "temp_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vuvi::updater {

TempFile::TempFile(const std::filesystem::path& pattern, int suffix_length, const std::string& failure) {
  std::string name = pattern.string();
  // mkostemps writes the chosen characters into name itself and creates the file with mode 0600.
  fd_ = mkostemps(name.data(), suffix_length, O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(failure + ": " + std::strerror(errno));
  path_ = name;
}

TempFile::~TempFile() {
  close();
  if (!kept_) unlink(path_.c_str());
}

void TempFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TempFile::move_to(const std::filesystem::path& target, const std::string& failure) {
  // rename replaces an existing target in one step, but only within one filesystem.
  if (std::rename(path_.c_str(), target.c_str()) != 0) {
    throw std::runtime_error(failure + ": " + std::strerror(errno));
  }
  path_ = target;
  kept_ = true;
}

}  // namespace vuvi::updater
