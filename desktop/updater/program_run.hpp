#pragma once
// Runs a helper program (tar, the package installer) with an explicit
// argument vector, never through a shell, and waits for it.
#include <cstddef>
#include <string>
#include <vector>

namespace vuvi::updater {

struct ProgramOptions {
  int stdout_fd = -1;                    // where standard output goes; -1 collects it
  std::vector<std::string> environment;  // "NAME=value" entries set on top of ours
  std::size_t output_limit = 1 << 20;    // collected output beyond this fails the run
};

struct ProgramResult {
  int exit_code = 0;       // 128 + the signal number when a signal ended it
  std::string output;      // collected standard output
  std::string error_tail;  // the last few KiB of standard error
};

// Throws std::runtime_error when the program cannot be started or its
// collected output outgrows the limit; a non-zero exit is the caller's to judge.
ProgramResult run_program(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// The last non-empty line of `text`, for error messages.
std::string last_line(const std::string& text);

}  // namespace vuvi::updater
