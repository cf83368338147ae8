#pragma once
// Asking a drone's agent to fetch and install a build package by itself.
#include <asio/awaitable.hpp>
#include <string>
#include <string_view>

#include "vuvi/drone_ports.hpp"
#include "vuvi/http_client.hpp"

namespace vuvi {

// The agent answers once the download has begun, which can take a while.
inline constexpr HttpClient::Limit kInstallStartLimit{60000};

// "/download/?KEY={}&device={}" with both values percent-encoded.
std::string install_start_path(std::string_view key, std::string_view device);

// Returns once the agent has answered with any status; throws HttpError with
// the client's text when no answer arrives, vuvi::Error "not an address: {}"
// for an address that is none.
asio::awaitable<void> start_install(std::string address, std::string key, std::string device, DronePorts ports = {});

}  // namespace vuvi
