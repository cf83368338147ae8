#pragma once
// One TCP connection attempt with a time limit, used to find listeners cheaply.
#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>

#include "net/connect_limit.hpp"
#include "net/ip_address.hpp"

namespace vuvi {

enum class ConnectResult { connected, refused, failed };  // refused includes reset by the peer

struct ConnectOutcome {
  ConnectResult result = ConnectResult::failed;
  std::chrono::milliseconds elapsed{0};     // until the connection stood or failed
  std::chrono::milliseconds round_trip{0};  // connected: that of the SYN that was answered
};

// Connects to address:port and closes again at once. A time-out is `failed`.
asio::awaitable<ConnectOutcome> tcp_connect_within(Ipv4Address address, std::uint16_t port,
                                                   std::chrono::milliseconds limit = kConnectLimit);

// The same, waiting as long as `network`'s limit allows from this attempt's
// start; that limit may shrink or grow while the attempt waits.
asio::awaitable<ConnectOutcome> tcp_connect_within(Ipv4Address address, std::uint16_t port, NetworkLimit& network);

}  // namespace vuvi
