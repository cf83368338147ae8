/*
 * Sorts a failed libcurl transfer into an error kind and words a kind as one line, adding the URL
 * in parentheses unless it is empty. The functions keep no state and do not call curl.
 */
#include "net/http_error_text.hpp"

namespace vuvi {

std::string_view kind_text(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::Builder: return "builder error";
    case HttpErrorKind::Sending: return "error sending request";
    case HttpErrorKind::Body: return "request or response body error";
    case HttpErrorKind::Decode: return "error decoding response body";
    case HttpErrorKind::Redirect: return "error following redirect";
    case HttpErrorKind::Upgrade: return "error upgrading connection";
  }
  // A value outside the enumerators ends up here and reads like Sending.
  return "error sending request";
}

std::string http_error_text(HttpErrorKind kind, std::string_view url) {
  std::string text(kind_text(kind));
  if (!url.empty()) {
    text += " for url (";
    text += url;
    text += ")";
  }
  return text;
}

HttpErrorKind classify_curl_failure(CURLcode code, bool body_started) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpErrorKind::Builder;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpErrorKind::Redirect;
    case CURLE_BAD_CONTENT_ENCODING:
      return HttpErrorKind::Decode;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
      // These codes can occur before or after the headers: CURLE_OPERATION_TIMEDOUT is Sending
      // while no answer has begun and Body afterwards.
      return body_started ? HttpErrorKind::Body : HttpErrorKind::Sending;
    default:
      return HttpErrorKind::Sending;
  }
}

}  // namespace vuvi
