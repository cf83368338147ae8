#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: each path answers with a
// scripted byte string, then closes, keeps the connection, or goes silent.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vuvi::test {

struct ScriptedReply {
  enum class Then { KeepAlive, Close, Hang };
  std::string raw;  // bytes written as they are
  Then then = Then::KeepAlive;
};

// "HTTP/1.1 {status}\r\nContent-Length: ..\r\n\r\n{body}"
ScriptedReply reply_with(std::string status, std::string body, std::string extra_headers = "");

class LoopbackServer {
 public:
  // Paths not in the map answer 404.
  explicit LoopbackServer(std::map<std::string, ScriptedReply> routes);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const;
  std::string url(const std::string& path) const;
  int connections_accepted() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A loopback port with nothing listening on it.
std::uint16_t closed_port();

}  // namespace vuvi::test
