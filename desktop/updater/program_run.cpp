/*
 * Starts one child process, gathers what it writes through pipes and answers once it has been
 * reaped. run_program prepares descriptors and environment, polls both pipes together, and then
 * waits for the exit status. Reading them together matters, because a child blocked on a full pipe
 * would never finish. Output past the limit is still read but dropped, so that failure is raised
 * only after the child has ended.
 */
#include "program_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vuvi::updater {

namespace {

constexpr std::size_t error_tail_bytes = 4096;

// -1 marks an end as closed, so closing early and again in the destructor is harmless. O_CLOEXEC
// keeps the ends out of other children, which could otherwise hold a write end open and delay end
// of file.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
      throw std::runtime_error(std::string("could not make a pipe: ") + std::strerror(errno));
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

struct Actions {
  posix_spawn_file_actions_t actions;
  Actions() { posix_spawn_file_actions_init(&actions); }
  ~Actions() { posix_spawn_file_actions_destroy(&actions); }
};

std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Names are compared up to the "=": an extra "LC_ALL=C" drops our "LC_ALL=de_DE.UTF-8", so the
    // child never sees two values for one name.
    for (const auto& x : extra) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) env.push_back(std::move(entry));
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The pointers lead into `strings`, which must stay alive and unchanged until the spawn. The
// closing null marks the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& argv, const ProgramOptions& options) {
  if (argv.empty()) throw std::runtime_error("no program to run");
  Pipe out, err;
  Actions fa;
  // A helper that tries to read input gets end of file at once instead of waiting on ours.
  posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa.actions, options.stdout_fd >= 0 ? options.stdout_fd : out.write, 1);
  posix_spawn_file_actions_adddup2(&fa.actions, err.write, 2);
  // Nothing else of ours leaks into the helper.
  posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);

  std::vector<std::string> args = argv;
  std::vector<std::string> env = child_environment(options.environment);
  auto arg_ptrs = pointers(args);
  auto env_ptrs = pointers(env);
  pid_t pid = 0;
  int error = posix_spawn(&pid, args[0].c_str(), &fa.actions, nullptr, arg_ptrs.data(), env_ptrs.data());
  // posix_spawn returns its error number rather than setting errno.
  if (error != 0) throw std::runtime_error("could not start " + args[0] + ": " + std::strerror(error));
  // End of file arrives only when the last write end is closed, so keeping ours open would leave
  // the loop waiting forever.
  out.close_write();
  err.close_write();
  // Nothing is written to this pipe when output goes elsewhere. Its end becomes -1, which poll
  // ignores.
  if (options.stdout_fd >= 0) out.close_read();

  ProgramResult result;
  bool overflow = false;
  char buffer[16384];
  for (;;) {
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    if (out.read < 0 && err.read < 0) break;
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event counts, including a hang-up, since the read that then answers 0 is what closes the
    // pipe.
    if (fds[0].revents != 0) {
      ssize_t n = read(out.read, buffer, sizeof buffer);
      if (n <= 0 && !(n < 0 && errno == EINTR)) {
        out.close_read();
      } else if (n > 0) {
        // With a limit of 100 and 90 bytes held, a chunk of 20 sets the flag and the text stays at
        // 90.
        if (result.output.size() + static_cast<std::size_t>(n) > options.output_limit) overflow = true;
        if (!overflow) result.output.append(buffer, static_cast<std::size_t>(n));
      }
    }
    if (fds[1].revents != 0) {
      ssize_t n = read(err.read, buffer, sizeof buffer);
      if (n <= 0 && !(n < 0 && errno == EINTR)) {
        err.close_read();
      } else if (n > 0) {
        result.error_tail.append(buffer, static_cast<std::size_t>(n));
        // Trims from the front: 4096 bytes held plus 100 new ones lose the oldest 100.
        if (result.error_tail.size() > error_tail_bytes) {
          result.error_tail.erase(0, result.error_tail.size() - error_tail_bytes);
        }
      }
    }
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("could not wait for " + args[0] + ": " + std::strerror(errno));
  }
  // An exit with 3 gives 3; an end by signal 9 gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
  if (overflow) throw std::runtime_error(args[0] + " wrote more output than expected");
  return result;
}

std::string last_line(const std::string& text) {
  std::size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return {};
  // Searching back from the last visible character skips trailing blank lines: "a\nbad file \n"
  // gives "bad file".
  std::size_t start = text.find_last_of('\n', end);
  start = start == std::string::npos ? 0 : start + 1;
  return text.substr(start, end - start + 1);
}

}  // namespace vuvi::updater
