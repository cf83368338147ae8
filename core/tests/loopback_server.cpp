/*
 * Runs a small HTTP server on its own thread that answers requests with scripted raw bytes, and
 * hands out ports that refuse connections. The constructor stores the routes, queues the accept
 * loop and then starts the thread; each connection gets a coroutine that reads a request, records
 * it, sends the reply for its path and then closes, hangs, streams or reads on. Tests look at the
 * recorded requests from their own thread, so that list and the replies given in turn are guarded
 * by mutexes. The destructor stops the loop before joining.
 */
#include "loopback_server.hpp"

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace vuvi::test {

namespace {

// The Content-Length a request head announces; 0 when it names none.
std::size_t content_length(const std::string& head) {
  std::string lower = head;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // Header names ignore case, hence the lowered copy. The leading line break ties the match to the
  // start of a line, and 17 is the length of the searched text, so strtoul starts right after the
  // colon.
  auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

// Content-Length comes from the body's size, so "started" announces 7. Each extra header must end
// with its own line break, because the blank line that ends the head follows directly.
ScriptedReply reply_with(std::string status, std::string body, std::string extra_headers) {
  ScriptedReply reply;
  reply.raw = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
              extra_headers + "\r\n" + body;
  return reply;
}

// The io_context is declared before the acceptor and the held sockets, so it is destroyed after
// them. Routes have no lock: they are filled in before the thread starts and then just read.
struct LoopbackServer::Impl {
  std::map<std::string, ScriptedReply> routes;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor;
  std::vector<std::shared_ptr<asio::ip::tcp::socket>> silent;  // kept open, never answered
  std::atomic<int> accepted{0};
  mutable std::mutex received_mutex;
  std::vector<ReceivedRequest> received;
  mutable std::mutex turns_mutex;
  std::map<std::string, std::pair<std::vector<ScriptedReply>, std::size_t>> turns;  // replies, next to send
  std::thread thread;

  explicit Impl(const asio::ip::tcp::endpoint& endpoint) : acceptor(io, endpoint) {}
  // Takes over a socket that is already listening; the acceptor owns it from here and closes it.
  explicit Impl(int listening_socket) : acceptor(io, asio::ip::tcp::v4(), listening_socket) {}

  ScriptedReply reply_for(const std::string& path) {
    {
      std::lock_guard lock(turns_mutex);
      auto turn = turns.find(path);
      if (turn != turns.end()) {
        auto& [replies, next] = turn->second;
        // The last reply repeats once the list is used up: two replies are sent as first, second,
        // second and so on. The list must not be empty, since the last index is size() - 1.
        ScriptedReply reply = replies[std::min(next, replies.size() - 1)];
        ++next;
        return reply;
      }
    }
    auto it = routes.find(path);
    return it != routes.end() ? it->second : reply_with("404 Not Found", "");
  }

  asio::awaitable<void> serve(std::shared_ptr<asio::ip::tcp::socket> socket) {
    std::string buffer;
    for (;;) {
      // The read may take in bytes past the blank line; n counts up to its end, and the rest stays
      // in the buffer as the start of the body. Errors come back as values, so a client that hangs
      // up simply ends the coroutine.
      auto [ec, n] = co_await asio::async_read_until(*socket, asio::dynamic_buffer(buffer), "\r\n\r\n",
                                                     asio::experimental::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      std::string head = buffer.substr(0, n);
      buffer.erase(0, n);
      // In "GET /progress HTTP/1.1" the spaces are at 3 and 13, so the path is the 9 characters
      // from position 4, with its query if there is one and without decoding.
      auto first_space = head.find(' ');
      auto second_space = head.find(' ', first_space + 1);
      std::string path = head.substr(first_space + 1, second_space - first_space - 1);
      std::size_t length = content_length(head);
      // Reads just what is missing: with a length of 10 and 4 bytes already buffered, 6 more.
      if (buffer.size() < length) {
        auto [body_ec, body_n] =
            co_await asio::async_read(*socket, asio::dynamic_buffer(buffer), asio::transfer_exactly(length - buffer.size()),
                                      asio::experimental::as_tuple(asio::use_awaitable));
        (void)body_n;
        if (body_ec) co_return;
      }
      {
        // Recorded before the reply is written, so a client that has its answer finds the request
        // in requests(). The block releases the lock before the next co_await.
        std::lock_guard lock(received_mutex);
        received.push_back({head.substr(0, first_space), path, buffer.substr(0, length), head});
      }
      buffer.erase(0, length);
      ScriptedReply reply = reply_for(path);
      co_await asio::async_write(*socket, asio::buffer(reply.raw), asio::experimental::as_tuple(asio::use_awaitable));
      // Returning drops the last reference to the socket, which closes the connection; Hang stores
      // a reference first to keep it open.
      if (reply.then == ScriptedReply::Then::Close) co_return;
      if (reply.then == ScriptedReply::Then::Hang) {
        silent.push_back(socket);
        co_return;
      }
      if (reply.then == ScriptedReply::Then::Stream) {
        asio::steady_timer pause(io);
        // Runs until a write fails, normally because the client has closed its end.
        for (;;) {
          pause.expires_after(std::chrono::milliseconds(50));
          co_await pause.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
          auto [write_ec, written] = co_await asio::async_write(*socket, asio::buffer(".", 1),
                                                                asio::experimental::as_tuple(asio::use_awaitable));
          (void)written;
          if (write_ec) co_return;
        }
      }
    }
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto socket = std::make_shared<asio::ip::tcp::socket>(io);
      auto [ec] = co_await acceptor.async_accept(*socket, asio::experimental::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      ++accepted;
      // Detached, so a hanging or streaming connection does not stop others from being accepted.
      asio::co_spawn(io, serve(socket), asio::detached);
    }
  }
};

LoopbackServer::LoopbackServer(std::map<std::string, ScriptedReply> routes)
    : LoopbackServer(std::move(routes), "127.0.0.1") {}

LoopbackServer::LoopbackServer(std::map<std::string, ScriptedReply> routes, const std::string& address,
                               std::uint16_t port)
    : impl_(std::make_unique<Impl>(asio::ip::tcp::endpoint(asio::ip::make_address(address), port))) {
  impl_->routes = std::move(routes);
  // The accept loop is queued before the thread starts, because run() returns at once when it has
  // no work. The acceptor already listens by now, so clients can connect as soon as the
  // constructor returns.
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

LoopbackServer::LoopbackServer(std::map<std::string, ScriptedReply> routes, int listening_socket)
    : impl_(std::make_unique<Impl>(listening_socket)) {
  impl_->routes = std::move(routes);
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

// The join must come before the members are destroyed, as the thread still uses them and
// destroying a joinable thread ends the process.
LoopbackServer::~LoopbackServer() {
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t LoopbackServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string LoopbackServer::url(const std::string& path) const {
  return "http://" + impl_->acceptor.local_endpoint().address().to_string() + ":" + std::to_string(port()) + path;
}

int LoopbackServer::connections_accepted() const { return impl_->accepted; }

std::vector<ReceivedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(impl_->received_mutex);
  return impl_->received;
}

// Takes precedence over the route for the same path and may be called while the server runs; a
// second call starts again from the first reply.
void LoopbackServer::answer_in_turn(const std::string& path, std::vector<ScriptedReply> replies) {
  std::lock_guard lock(impl_->turns_mutex);
  impl_->turns[path] = {std::move(replies), 0};
}

std::uint16_t closed_port() {
  // Bound without SO_REUSEADDR and never listening: a SYN to it is answered
  // with a reset, and no other socket can bind the port while it is held.
  static std::mutex mutex;
  static asio::io_context io;
  static std::vector<asio::ip::tcp::socket> held;
  std::lock_guard lock(mutex);
  asio::ip::tcp::socket socket(io);
  socket.open(asio::ip::tcp::v4());
  socket.bind({asio::ip::make_address("127.0.0.1"), 0});
  const std::uint16_t port = socket.local_endpoint().port();
  // Held until the process exits, so the port stays refused for later tests as well.
  held.push_back(std::move(socket));
  return port;
}

DroneAddress loopback_drone(DronePorts ports) { return DroneAddress::require("127.0.0.1").on_ports(ports); }

DroneAddress unreachable_drone() { return loopback_drone({closed_port(), closed_port(), closed_port()}); }

}  // namespace vuvi::test
