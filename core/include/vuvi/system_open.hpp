#pragma once
// Opening a URL or path in the user's own applications.
#include <string>

namespace vuvi {

// Starts `xdg-open` with `target` as its one argument (no shell) and does not
// wait for it. Throws vuvi::Error when the program cannot be started.
void open_in_system(const std::string& target);

}  // namespace vuvi
