#include "modules/browser_open.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <asio/post.hpp>
#include <cstring>

#include "runtime/runtime.hpp"
#include "vuvi/error.hpp"

extern char** environ;

namespace vuvi {

void open_in_browser(const std::string& url) {
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp: no shell, the URL is the one argument whatever it holds.
  int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) throw Error("could not open a browser: " + std::string(std::strerror(error)));
  // Nobody waits for the opener, but its exit must still be collected.
  asio::post(Runtime::instance().blocking(), [pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  });
}

}  // namespace vuvi
