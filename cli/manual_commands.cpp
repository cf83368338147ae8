// Writes the command list of the vuvictl manual page (roff) to standard
// output, from the same table as `vuvictl --help`. Run at build time.
#include <iostream>

#include "command_help.hpp"

int main() {
  vuvictl::write_manual_commands(std::cout);
  return std::cout.flush() ? 0 : 1;
}
