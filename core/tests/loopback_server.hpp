#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (or another loopback address) for
// tests: each path answers with a scripted byte string, then closes, keeps
// the connection, goes silent, or keeps sending.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/drone_address.hpp"

namespace vuvi::test {

struct ScriptedReply {
  // Stream: one more byte every 50 ms until the client goes away, as an
  // endless body.
  enum class Then { KeepAlive, Close, Hang, Stream };
  std::string raw;  // bytes written as they are
  Then then = Then::KeepAlive;
};

// One request as the server read it.
struct ReceivedRequest {
  std::string method;
  std::string target;  // as sent: path and query, still percent-encoded
  std::string body;    // as many bytes as Content-Length announced
  std::string head;    // the request line and headers, as sent
};

// "HTTP/1.1 {status}\r\nContent-Length: ..\r\n\r\n{body}"
ScriptedReply reply_with(std::string status, std::string body, std::string extra_headers = "");

class LoopbackServer {
 public:
  // Paths not in the map answer 404.
  explicit LoopbackServer(std::map<std::string, ScriptedReply> routes);
  // On another loopback address (127.0.0.2, ...) and, when not 0, a chosen
  // port: several "drones" that share one port number.
  LoopbackServer(std::map<std::string, ScriptedReply> routes, const std::string& address, std::uint16_t port = 0);
  // On an IPv4 socket that already listens; the server owns it from now on.
  LoopbackServer(std::map<std::string, ScriptedReply> routes, int listening_socket);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const;
  std::string url(const std::string& path) const;
  int connections_accepted() const;
  // Every request read so far, in the order they arrived.
  std::vector<ReceivedRequest> requests() const;
  // From now on `path` answers with `replies` in turn, the last one repeating;
  // this takes the place of the path's route. `replies` must not be empty.
  void answer_in_turn(const std::string& path, std::vector<ScriptedReply> replies);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A loopback port with nothing listening on it: connecting is refused at
// once. The port stays bound, never listening, until the test program ends,
// so no server of a test running beside this one can be given it.
std::uint16_t closed_port();

// 127.0.0.1 with the drone's services on `ports`: how tests reach scripted
// drones through the code the commands run.
DroneAddress loopback_drone(DronePorts ports);

// 127.0.0.1 with nothing listening on any of its services.
DroneAddress unreachable_drone();

}  // namespace vuvi::test
