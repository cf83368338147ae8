#pragma once
// Asking a drone's agent to fetch and install a build package by itself.
#include <asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "net/drone_address.hpp"
#include "net/http_client.hpp"

namespace vuvi {

// The agent answers once the download has begun, which can take a while; only
// its status and headers are waited for.
inline constexpr HttpClient::Limit kInstallStartLimit{60000};

// "/download/?KEY={}&device={}" with both values percent-encoded.
std::string install_start_path(std::string_view key, std::string_view device);

// Returns as soon as the agent's answer, with any status, has begun; its body
// is not read. Throws HttpError with the client's text when no answer arrives.
asio::awaitable<void> start_install(DroneAddress drone, std::string key, std::string device);

}  // namespace vuvi
