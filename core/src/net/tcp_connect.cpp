#include "net/tcp_connect.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <asio/experimental/parallel_group.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vuvi {

namespace {

using Clock = std::chrono::steady_clock;

// How long the handshake took, and the round trip of the SYN that was
// answered. Our clock around the connect also counts the wait for a worker
// thread, which under a scan of hundreds of addresses can dwarf the network
// time and misorder routes, so the kernel's round trip is taken when it is
// smaller. But that round trip is the answered SYN's alone: when a SYN had to
// be sent again (about a second later, on a lossy link) the clock is the only
// figure that holds the real wait.
void measure_handshake(asio::ip::tcp::socket& socket, ConnectOutcome& outcome) {
  tcp_info info{};
  socklen_t length = sizeof info;
  outcome.round_trip = outcome.elapsed;
  if (getsockopt(socket.native_handle(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || info.tcpi_rtt == 0) return;
  auto kernel = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(info.tcpi_rtt));
  outcome.round_trip = std::min(outcome.elapsed, kernel);
  if (info.tcpi_total_retrans == 0) outcome.elapsed = outcome.round_trip;
}

// The error a connect ended with (0: it stands), or nothing while the
// handshake is still under way.
std::optional<int> finished_connect(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  if (::poll(&ready, 1, 0) <= 0) return std::nullopt;
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

// Waits for the connect until the limit has passed since its start: the fixed
// limit, or `network`'s, asked again whenever the wait wakes. The network's
// first answer wakes it too, since that is when its limit shrinks.
asio::awaitable<ConnectOutcome> connect_until(Ipv4Address address, std::uint16_t port,
                                              std::chrono::milliseconds fixed_limit, NetworkLimit* network) {
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::socket socket(executor);
  asio::steady_timer timer(executor);
  asio::ip::tcp::endpoint endpoint(asio::ip::address_v4(address), port);
  auto limit = [&] { return network ? network->current() : fixed_limit; };

  auto started = Clock::now();
  auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started); };
  asio::error_code opened;
  socket.open(asio::ip::tcp::v4(), opened);
  if (!opened) socket.non_blocking(true, opened);
  if (opened) co_return ConnectOutcome{ConnectResult::failed, elapsed(), elapsed()};

  std::optional<int> finished;
  const int fd = socket.native_handle();
  if (::connect(fd, endpoint.data(), static_cast<socklen_t>(endpoint.size())) == 0) {
    finished = 0;
  } else if (errno != EINPROGRESS && errno != EINTR) {
    finished = errno;
  }
  while (!finished) {
    auto deadline = started + limit();
    if (Clock::now() >= deadline) {
      // Given up; a handshake that did finish in time still counts, however
      // late this task got to see it.
      finished = finished_connect(fd);
      break;
    }
    timer.expires_at(deadline);
    // Whichever comes first; the others are cancelled. Plain operations, not
    // coroutines: a scan has hundreds of these waits at once.
    auto writable = [&](auto token) { return socket.async_wait(asio::ip::tcp::socket::wait_write, token); };
    auto expired = [&](auto token) { return timer.async_wait(token); };
    if (network && !network->answered_yet()) {
      auto first_answer = [&](auto token) { return network->async_wait_first_answer(token); };
      co_await asio::experimental::make_parallel_group(writable, expired, first_answer)
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    } else {
      co_await asio::experimental::make_parallel_group(writable, expired)
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    }
    finished = finished_connect(fd);
  }

  ConnectOutcome outcome{ConnectResult::failed, elapsed(), {}};
  outcome.round_trip = outcome.elapsed;
  if (finished && *finished == 0) {
    outcome.result = ConnectResult::connected;
    measure_handshake(socket, outcome);
  } else if (finished && (*finished == ECONNREFUSED || *finished == ECONNRESET)) {
    outcome.result = ConnectResult::refused;
  }
  asio::error_code ignored;
  socket.close(ignored);
  co_return outcome;
}

}  // namespace

asio::awaitable<ConnectOutcome> tcp_connect_within(Ipv4Address address, std::uint16_t port,
                                                   std::chrono::milliseconds limit) {
  return connect_until(address, port, limit, nullptr);
}

asio::awaitable<ConnectOutcome> tcp_connect_within(Ipv4Address address, std::uint16_t port, NetworkLimit& network) {
  return connect_until(address, port, kConnectLimit, &network);
}

}  // namespace vuvi
