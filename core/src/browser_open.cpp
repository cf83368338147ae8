#include "vuvi/browser_open.hpp"

#include "vuvi/error.hpp"
#include "vuvi/system_open.hpp"

namespace vuvi {

void open_in_browser(const std::string& url) {
  try {
    open_in_system(url);
  } catch (const Error& e) {
    // The opener's failure reads "{what failed}: {system reason}"; the
    // operator is told about the browser, with the system's reason.
    std::string text = e.what();
    std::size_t colon = text.find(": ");
    throw Error("could not open a browser: " + (colon == std::string::npos ? text : text.substr(colon + 2)));
  }
}

}  // namespace vuvi
