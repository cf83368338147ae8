// Runs one command and reports what it cost, measured the same way for every
// program a benchmark compares: wall time around fork/exec/wait, user and
// system CPU and peak resident memory from wait4's rusage of that child.
//
//   bench_measure [--timeout SECONDS] [--stdout FILE] -- COMMAND [ARG...]
//
// Prints one JSON line on stdout; the command's own stdout goes to FILE
// (default /dev/null). A command still running at the timeout is killed and
// reported with "timed_out":true.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr double kDefaultTimeoutSeconds = 120;
constexpr double kMaxTimeoutSeconds = 3600;

double seconds_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double ms(const timeval& tv) { return static_cast<double>(tv.tv_sec) * 1e3 + static_cast<double>(tv.tv_usec) / 1e3; }

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "bench_measure: %s\nusage: bench_measure [--timeout SECONDS] [--stdout FILE] -- COMMAND [ARG...]\n",
               why);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  double timeout = kDefaultTimeoutSeconds;
  std::string out_path = "/dev/null";
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--timeout" && i + 1 < argc) {
      char* end = nullptr;
      timeout = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(timeout > 0 && timeout <= kMaxTimeoutSeconds)) usage("--timeout needs seconds in (0, 3600]");
    } else if (arg == "--stdout" && i + 1 < argc) {
      out_path = argv[++i];
    } else {
      usage(("unknown option " + std::string(arg)).c_str());
    }
  }
  if (i >= argc) usage("no command given");

  int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out_fd < 0) {
    std::fprintf(stderr, "bench_measure: cannot open %s: %s\n", out_path.c_str(), std::strerror(errno));
    return 2;
  }

  double started = seconds_now();
  pid_t child = fork();
  if (child < 0) {
    std::perror("bench_measure: fork");
    return 2;
  }
  if (child == 0) {
    dup2(out_fd, STDOUT_FILENO);
    execvp(argv[i], argv + i);
    std::fprintf(stderr, "bench_measure: cannot run %s: %s\n", argv[i], std::strerror(errno));
    _exit(127);
  }
  close(out_fd);

  // Wait on a pidfd so the timeout needs no signals; then reap with wait4 for
  // the child's rusage.
  bool timed_out = false;
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (pidfd < 0) {
    std::perror("bench_measure: pidfd_open");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 2;
  }
  {
    pollfd pfd{pidfd, POLLIN, 0};
    int ready = 0;
    do {
      ready = poll(&pfd, 1, static_cast<int>(timeout * 1e3));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
      timed_out = true;
      kill(child, SIGKILL);
    }
    close(pidfd);
  }

  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno == EINTR) continue;
    std::perror("bench_measure: wait4");
    return 2;
  }
  double wall_ms = (seconds_now() - started) * 1e3;

  int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  int signal_no = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  double user_ms = ms(usage.ru_utime);
  double sys_ms = ms(usage.ru_stime);
  std::printf(
      "{\"wall_ms\":%.3f,\"cpu_ms\":%.3f,\"user_ms\":%.3f,\"sys_ms\":%.3f,\"peak_rss_kb\":%ld,"
      "\"exit_code\":%d,\"signal\":%d,\"timed_out\":%s}\n",
      wall_ms, user_ms + sys_ms, user_ms, sys_ms, usage.ru_maxrss, exit_code, signal_no, timed_out ? "true" : "false");
  return 0;
}
