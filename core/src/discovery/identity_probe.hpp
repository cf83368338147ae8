#pragma once
// Asking a drone agent who it is.
#include <asio/awaitable.hpp>
#include <cstddef>
#include <optional>
#include <string>

#include "net/http_client.hpp"

namespace vuvi {

inline constexpr std::chrono::milliseconds kIdentityRetryPause{150};
// An identity key is 32 hexadecimal digits, perhaps with white space around.
inline constexpr std::size_t kIdentityBodyLimit = 1024;

// GET `hkey_url` through `client`, at most twice with a short pause between;
// an attempt fails when the request fails or the body is no identity key.
asio::awaitable<std::optional<std::string>> fetch_identity_key(HttpClient& client, const std::string& hkey_url,
                                                               std::optional<HttpClient::Limit> limit);

}  // namespace vuvi
