#include "loopback_server.hpp"

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <atomic>
#include <thread>
#include <vector>

namespace vuvi::test {

ScriptedReply reply_with(std::string status, std::string body, std::string extra_headers) {
  ScriptedReply reply;
  reply.raw = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
              extra_headers + "\r\n" + body;
  return reply;
}

struct LoopbackServer::Impl {
  std::map<std::string, ScriptedReply> routes;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io, {asio::ip::make_address("127.0.0.1"), 0}};
  std::vector<std::shared_ptr<asio::ip::tcp::socket>> silent;  // kept open, never answered
  std::atomic<int> accepted{0};
  std::thread thread;

  asio::awaitable<void> serve(std::shared_ptr<asio::ip::tcp::socket> socket) {
    std::string buffer;
    for (;;) {
      auto [ec, n] = co_await asio::async_read_until(*socket, asio::dynamic_buffer(buffer), "\r\n\r\n",
                                                     asio::experimental::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      std::string head = buffer.substr(0, n);
      buffer.erase(0, n);
      auto first_space = head.find(' ');
      auto second_space = head.find(' ', first_space + 1);
      std::string path = head.substr(first_space + 1, second_space - first_space - 1);
      auto it = routes.find(path);
      ScriptedReply reply = it != routes.end() ? it->second : reply_with("404 Not Found", "");
      co_await asio::async_write(*socket, asio::buffer(reply.raw), asio::experimental::as_tuple(asio::use_awaitable));
      if (reply.then == ScriptedReply::Then::Close) co_return;
      if (reply.then == ScriptedReply::Then::Hang) {
        silent.push_back(socket);
        co_return;
      }
    }
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto socket = std::make_shared<asio::ip::tcp::socket>(io);
      auto [ec] = co_await acceptor.async_accept(*socket, asio::experimental::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      ++accepted;
      asio::co_spawn(io, serve(socket), asio::detached);
    }
  }
};

LoopbackServer::LoopbackServer(std::map<std::string, ScriptedReply> routes) : impl_(std::make_unique<Impl>()) {
  impl_->routes = std::move(routes);
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

LoopbackServer::~LoopbackServer() {
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t LoopbackServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + path;
}

int LoopbackServer::connections_accepted() const { return impl_->accepted; }

std::uint16_t closed_port() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();  // closed again when the acceptor goes
}

}  // namespace vuvi::test
