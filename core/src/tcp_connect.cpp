#include "vuvi/tcp_connect.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vuvi {

namespace {

// How long the handshake took. Our clock around the connect also counts the
// wait for a worker thread, which under a scan of hundreds of addresses can
// dwarf the network time and misorder routes, so the kernel's round trip is
// taken when it is smaller. But that round trip is the answered SYN's alone:
// when a SYN had to be sent again (about a second later, on a lossy link) the
// clock is the only figure that holds the real wait.
std::chrono::milliseconds handshake_time(asio::ip::tcp::socket& socket, std::chrono::milliseconds clock) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(socket.native_handle(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || info.tcpi_rtt == 0) {
    return clock;
  }
  if (info.tcpi_total_retrans > 0) return clock;
  auto kernel = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(info.tcpi_rtt));
  return std::min(clock, kernel);
}

}  // namespace

asio::awaitable<ConnectOutcome> tcp_connect_within(Ipv4Address address, std::uint16_t port,
                                                   std::chrono::milliseconds limit) {
  using namespace asio::experimental::awaitable_operators;
  constexpr auto tuple = asio::experimental::as_tuple(asio::use_awaitable);
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::socket socket(executor);
  asio::steady_timer timer(executor, limit);
  asio::ip::tcp::endpoint endpoint(asio::ip::address_v4(address), port);

  auto started = std::chrono::steady_clock::now();
  auto winner = co_await (socket.async_connect(endpoint, tuple) || timer.async_wait(tuple));
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (winner.index() == 1) co_return ConnectOutcome{ConnectResult::failed, elapsed};

  auto [error] = std::get<0>(winner);
  if (!error) elapsed = handshake_time(socket, elapsed);
  asio::error_code ignored;
  socket.close(ignored);
  if (!error) co_return ConnectOutcome{ConnectResult::connected, elapsed};
  if (error == asio::error::connection_refused || error == asio::error::connection_reset) {
    co_return ConnectOutcome{ConnectResult::refused, elapsed};
  }
  co_return ConnectOutcome{ConnectResult::failed, elapsed};
}

}  // namespace vuvi
