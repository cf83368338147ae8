#include "vuvi/tcp_connect.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vuvi {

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
  asio::error_code ignored;
  socket.close(ignored);
  if (!error) co_return ConnectOutcome{ConnectResult::connected, elapsed};
  if (error == asio::error::connection_refused || error == asio::error::connection_reset) {
    co_return ConnectOutcome{ConnectResult::refused, elapsed};
  }
  co_return ConnectOutcome{ConnectResult::failed, elapsed};
}

}  // namespace vuvi
