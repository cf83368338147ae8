/*
 * Replaces the running process with a new start of the same executable and arguments.
 * remember_process_start stores both in a mutex-guarded record, which restart_process reads later.
 * request_restart runs the installed handler if there is one and otherwise restarts directly.
 */
#include "vuvi/process_restart.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace vuvi {

namespace {

struct StartRecord {
  std::mutex mutex;
  std::string executable;
  std::vector<std::string> args;
  std::function<void()> handler;
};

StartRecord& record() {
  static StartRecord* r = new StartRecord();
  return *r;
}

std::string current_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

}  // namespace

void remember_process_start(int argc, char** argv) {
  auto& r = record();
  std::lock_guard lock(r.mutex);
  // Resolved at start because Linux appends " (deleted)" to this link once the file is replaced on
  // disk.
  r.executable = current_executable();
  r.args.assign(argv, argv + argc);
}

void restart_process() {
  auto& r = record();
  std::string executable;
  std::vector<std::string> args;
  {
    std::lock_guard lock(r.mutex);
    executable = r.executable.empty() ? current_executable() : r.executable;
    args = r.args;
  }
  if (args.empty()) args.push_back(executable);
  std::vector<char*> argv;
  // These pointers lead into `args`, which must stay unchanged until execv.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A successful execv discards the stdio buffers, so unflushed output would be lost.
  std::fflush(nullptr);
  execv(executable.c_str(), argv.data());
  // The new start failed: there is nothing left to answer to.
  std::perror("restart failed");
  std::_Exit(1);
}

void set_restart_handler(std::function<void()> handler) {
  auto& r = record();
  std::lock_guard lock(r.mutex);
  r.handler = std::move(handler);
}

void request_restart() {
  std::function<void()> handler;
  {
    auto& r = record();
    std::lock_guard lock(r.mutex);
    // Copied so that the handler runs without the lock; one that calls restart_process would
    // otherwise block on the same mutex.
    handler = r.handler;
  }
  if (handler) {
    handler();
  } else {
    restart_process();
  }
}

}  // namespace vuvi
