#pragma once
// Telling an exchange the drone answered apart from one it never answered.
#include <string_view>

#include "net/http_client.hpp"
#include "net/http_error_text.hpp"

namespace vuvi {

// Whether the final answer's status and headers had arrived before the
// exchange failed, that is the failure was in the body.
inline bool answer_started(const HttpError& error) {
  return std::string_view(error.what()).starts_with(kind_text(HttpErrorKind::Body));
}

}  // namespace vuvi
