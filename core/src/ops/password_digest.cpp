/*
 * Gives a missing password the same digest as an empty one.
 */
#include "ops/password_digest.hpp"

#include "runtime/md5.hpp"

namespace vuvi {

std::string password_digest(const std::optional<std::string>& password) {
  return md5_hex(password.value_or(std::string()));
}

}  // namespace vuvi
