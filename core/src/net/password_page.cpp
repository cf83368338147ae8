/*
 * Detects a login page by the first character left after trimming; empty text is none.
 */
#include "net/password_page.hpp"

#include "runtime/text.hpp"

namespace vuvi {

bool is_password_page(std::string_view text) {
  std::string_view rest = trim_unicode_space(text);
  return !rest.empty() && rest.front() == '<';
}

}  // namespace vuvi
