#pragma once
// How a failed drone exchange is written: a kind text, then the URL whenever
// the request had a valid one.
#include <curl/curl.h>

#include <string>
#include <string_view>

namespace vuvi {

enum class HttpErrorKind { Builder, Sending, Body, Decode, Redirect, Upgrade };

std::string_view kind_text(HttpErrorKind kind);

// "error sending request for url (http://10.0.0.7:5050/hkey)"; without a URL
// only the kind text.
std::string http_error_text(HttpErrorKind kind, std::string_view url);

// Which kind a failed transfer is; `body_started` tells whether the final
// answer's headers had arrived, so a break or time-out after that is a body error.
HttpErrorKind classify_curl_failure(CURLcode code, bool body_started);

}  // namespace vuvi
