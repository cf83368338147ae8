#pragma once
// A file written beside where it belongs and renamed into place once it is
// complete; whatever happens in between, it is removed unless it got there.
#include <filesystem>
#include <string>

namespace vuvi::updater {

class TempFile {
 public:
  // Makes a new file from `pattern`, whose six X before its last
  // `suffix_length` characters become a unique name, open for writing.
  // Throws std::runtime_error("<failure>: <reason>") when it cannot.
  TempFile(const std::filesystem::path& pattern, int suffix_length, const std::string& failure);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }  // -1 once closed
  const std::filesystem::path& path() const { return path_; }

  void close();

  // Renames the file to `target`, which keeps it. Throws
  // std::runtime_error("<failure>: <reason>") when the rename fails; the file
  // is then still removed with the guard.
  void move_to(const std::filesystem::path& target, const std::string& failure);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

}  // namespace vuvi::updater
