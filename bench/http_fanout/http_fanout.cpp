// Fan-out driver: N concurrent GETs through the shared HTTP client, each on
// its own task, the way the core's commands issue them.
//
//   http_fanout URL_PREFIX COUNT
//
// Requests URL_PREFIX1 ... URL_PREFIX<COUNT> (the same URLs as curl's glob
// "URL_PREFIX[1-COUNT]") all at once and prints one JSON line:
//   wall_ms      first request started .. last answer in (runtime already up)
//   cpu_ms       user + system CPU of the whole process (getrusage)
//   peak_rss_kb  peak resident memory of the whole process (ru_maxrss)
// Exit status 1 when any request fails or the run passes its time bound.
#include <sys/resource.h>

#include <asio/co_spawn.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "runtime/runtime.hpp"

namespace {

constexpr long kMaxCount = 16384;
// Every request has the shared client's 5 s limit; this bounds the whole run
// even if a completion were lost.
constexpr auto kRunBound = std::chrono::seconds(60);
// Only a server on this machine's loopback is ever a target.
constexpr std::string_view kLoopbackPrefixes[] = {"http://127.0.0.1:", "http://[::1]:"};

// True when the authority is exactly a loopback address and a port: the port
// digits must be followed by the path's '/', so "127.0.0.1:80@elsewhere" fails.
bool is_loopback_prefix(std::string_view url) {
  for (auto allowed : kLoopbackPrefixes) {
    if (!url.starts_with(allowed)) continue;
    std::string_view rest = url.substr(allowed.size());
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    return digits >= 1 && digits <= 5 && digits < rest.size() && rest[digits] == '/';
  }
  return false;
}

[[noreturn]] void usage(const std::string& why) {
  std::fprintf(stderr, "http_fanout: %s\nusage: http_fanout URL_PREFIX COUNT   (URL_PREFIX like http://127.0.0.1:PORT/path/)\n",
               why.c_str());
  std::exit(2);
}

double ms(const timeval& tv) { return static_cast<double>(tv.tv_sec) * 1e3 + static_cast<double>(tv.tv_usec) / 1e3; }

struct Tally {
  std::mutex mutex;
  std::condition_variable all_in;
  long remaining = 0;
  long ok = 0;
  long failed = 0;
  std::string first_error;

  void record(std::exception_ptr error, const vuvi::HttpResponse& response) {
    std::lock_guard lock(mutex);
    if (error) {
      ++failed;
      if (first_error.empty()) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          first_error = e.what();
        }
      }
    } else if (response.status == 200) {
      ++ok;
    } else {
      ++failed;
      if (first_error.empty()) first_error = "status " + std::to_string(response.status);
    }
    if (--remaining == 0) all_in.notify_one();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) usage("expected URL_PREFIX and COUNT");
  std::string prefix = argv[1];
  if (!is_loopback_prefix(prefix)) usage("URL_PREFIX must be http://127.0.0.1:PORT/... or http://[::1]:PORT/...: " + prefix);
  char* end = nullptr;
  long count = std::strtol(argv[2], &end, 10);
  if (*end != '\0' || count < 1 || count > kMaxCount) usage("COUNT must be 1.." + std::to_string(kMaxCount));

  // The client honours proxy variables; here a proxy would both skew the
  // figures and carry loopback requests elsewhere. Set before any thread runs.
  setenv("no_proxy", "*", 1);
  setenv("NO_PROXY", "*", 1);

  // Bring the runtime and the client up first: the fan-out time is the
  // requests alone; process start-up shows in the outside measurement.
  auto& runtime = vuvi::Runtime::instance();
  auto& client = vuvi::HttpClient::shared();

  Tally tally;
  tally.remaining = count;
  auto started = std::chrono::steady_clock::now();
  for (long i = 1; i <= count; ++i) {
    // Completion handlers run on runtime threads: they only count, never wait.
    asio::co_spawn(runtime.make_strand(), client.get(prefix + std::to_string(i)),
                   [&tally](std::exception_ptr error, vuvi::HttpResponse response) { tally.record(error, response); });
  }
  bool finished = false;
  {
    std::unique_lock lock(tally.mutex);
    finished = tally.all_in.wait_for(lock, kRunBound, [&] { return tally.remaining == 0; });
  }
  auto wall = std::chrono::steady_clock::now() - started;

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  long ok = 0;
  long failed = 0;
  std::string first_error;
  {
    std::lock_guard lock(tally.mutex);
    ok = tally.ok;
    failed = tally.failed + tally.remaining;
    first_error = finished ? tally.first_error : "run passed its time bound";
  }
  nlohmann::ordered_json line;
  line["n"] = count;
  line["ok"] = ok;
  line["failed"] = failed;
  line["wall_ms"] = std::chrono::duration<double, std::milli>(wall).count();
  line["cpu_ms"] = ms(usage.ru_utime) + ms(usage.ru_stime);
  line["user_ms"] = ms(usage.ru_utime);
  line["sys_ms"] = ms(usage.ru_stime);
  line["peak_rss_kb"] = usage.ru_maxrss;
  if (!first_error.empty()) line["first_error"] = first_error;
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
  // Tasks may still hold the tally after a time-out; leave without unwinding.
  std::_Exit(failed == 0 ? 0 : 1);
}
