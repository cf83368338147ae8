// vuvictl: the command table from the shell.
//   vuvictl COMMAND ['JSON-ARGS']   one command; JSON result on stdout, error text on stderr
//   vuvictl --list                  the command names
//   vuvictl --session               JSON requests on stdin, one per line; answers on stdout
//   vuvictl --help                  the usage and every command with its arguments
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <string_view>

#include "command_help.hpp"
#include "session.hpp"
#include "vuvi/command_table.hpp"
#include "vuvi/process_restart.hpp"
#include "vuvi/route_memory.hpp"

namespace {

int run_one(std::string_view name, std::string_view args_json) {
  std::promise<vuvi::CommandOutcome> answer;
  auto outcome = answer.get_future();
  vuvi::call_command_text(name, args_json, [&answer](vuvi::CommandOutcome o) { answer.set_value(std::move(o)); });
  vuvi::CommandOutcome result = outcome.get();
  if (result.ok) {
    std::cout << result.text << std::endl;
    return EXIT_SUCCESS;
  }
  std::cerr << result.text << std::endl;
  return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  vuvi::remember_process_start(argc, argv);
  // Restarting is the desktop program's business; here it would only start
  // the same command again.
  vuvi::set_restart_handler([] {
    std::cerr << "restart_app restarts the desktop program; vuvictl has nothing to restart" << std::endl;
    std::_Exit(EXIT_FAILURE);
  });

  if (argc < 2 || argc > 3) {
    vuvictl::write_usage(std::cerr);
    return 2;
  }
  std::string_view first = argv[1];
  if (first == "--help" || first == "-h") {
    vuvictl::write_help(std::cout);
    return EXIT_SUCCESS;
  }
  if (first == "--list") {
    for (auto name : vuvi::command_names()) std::cout << name << '\n';
    return EXIT_SUCCESS;
  }
  // Like the desktop program, remember routes to drones across runs.
  vuvi::open_default_route_memory();
  if (first == "--session") {
    run_session(std::cin, std::cout);
    return EXIT_SUCCESS;
  }
  return run_one(first, argc == 3 ? std::string_view(argv[2]) : std::string_view());
}
