#pragma once
// A failure inside the core carries the exact English text the interface shows.
#include <stdexcept>
#include <string>

namespace vuvi {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace vuvi
