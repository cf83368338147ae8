// Sends one echo probe to each address given and prints, per address,
// "ADDRESS true|false MILLISECONDS". Used by icmp_echo_netns.sh inside its
// own network namespace.
#include <chrono>
#include <cstdio>
#include <string>

#include "net/icmp_echo.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ADDRESS...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    auto address = vuvi::parse_ipv4_dotted_quad(argv[i]);
    if (!address) {
      std::fprintf(stderr, "not an IPv4 address: %s\n", argv[i]);
      return 2;
    }
    auto start = std::chrono::steady_clock::now();
    bool answered = vuvi::icmp_echo(*address);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%s %s %lld\n", argv[i], answered ? "true" : "false", static_cast<long long>(elapsed.count()));
  }
  return 0;
}
