// Route latency when a handshake's first SYN was lost. The loss is real: the
// listener's queue of unaccepted connections is full when the SYN arrives, so
// the kernel drops it and the client sends it again about a second later,
// just as over a lossy radio link.
//
// Run as root, the program takes a network namespace of its own before any
// thread starts (it ends with the process): the drone agent's fixed port on
// loopback addresses is then ours alone, and the kernel's drop counter counts
// only our connections. Without root the sweep case is skipped.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "discovery/address_sweep.hpp"
#include "loopback_server.hpp"
#include "net/drone_address.hpp"
#include "net/tcp_connect.hpp"
#include "runtime/runtime.hpp"

namespace vuvi {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::reply_with;

bool own_network = false;  // set by main

const std::string kKey = "0123456789abcdef0123456789abcdef";

// The kernel's count of connection attempts dropped because a listener's
// queue was full.
long listen_overflows() {
  std::ifstream netstat("/proc/net/netstat");
  std::string names, values;
  while (std::getline(netstat, names) && std::getline(netstat, values)) {
    if (!names.starts_with("TcpExt:")) continue;
    std::istringstream name_words(names), value_words(values);
    std::string name, value;
    while (name_words >> name && value_words >> value) {
      if (name == "ListenOverflows") return std::stol(value);
    }
  }
  throw std::runtime_error("no ListenOverflows in /proc/net/netstat");
}

sockaddr_in endpoint(const char* address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  return a;
}

// A listener whose queue holds one unaccepted connection, so that it drops
// every SYN until serve() starts accepting.
class SynDropper {
 public:
  SynDropper(const char* address, std::uint16_t port) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = endpoint(address, port);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 0) != 0) {
      throw std::runtime_error(std::string("cannot listen: ") + std::strerror(errno));
    }
    socklen_t length = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    filler_ = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("no filler");
    overflows_before_ = listen_overflows();
  }
  ~SynDropper() {
    if (filler_ >= 0) close(filler_);
    if (listener_ >= 0) close(listener_);
  }

  std::uint16_t port() const { return port_; }

  // Whether a SYN was dropped within `limit`.
  bool dropped_one(std::chrono::milliseconds limit) const {
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      if (listen_overflows() > overflows_before_) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // From now on the listener accepts and answers `routes`. Its queue grows
  // first: the resent SYN, or the next connect, must not be dropped while the
  // server's thread has yet to accept the connections already queued.
  std::unique_ptr<LoopbackServer> serve(std::map<std::string, test::ScriptedReply> routes) {
    if (listen(listener_, SOMAXCONN) != 0) {
      throw std::runtime_error(std::string("cannot listen: ") + std::strerror(errno));
    }
    auto server = std::make_unique<LoopbackServer>(std::move(routes), listener_);
    listener_ = -1;
    close(filler_);
    filler_ = -1;
    return server;
  }

 private:
  int listener_ = -1;
  int filler_ = -1;
  std::uint16_t port_ = 0;
  long overflows_before_ = 0;
};

TEST(RouteLatency, AResentSynCountsInTheHandshakeTime) {
  SynDropper drone("127.0.0.1", 0);
  auto connecting = asio::co_spawn(Runtime::instance().make_strand(),
                                   tcp_connect_within(0x7F000001, drone.port()), asio::use_future);
  ASSERT_TRUE(drone.dropped_one(2s)) << "the first SYN was not dropped";
  auto server = drone.serve({});
  ConnectOutcome outcome = connecting.get();
  EXPECT_EQ(outcome.result, ConnectResult::connected);
  // The kernel's round trip of the answered SYN is well under a millisecond here.
  EXPECT_GE(outcome.elapsed, 900ms);
  EXPECT_LT(outcome.elapsed, 2500ms);
  // The network itself is quick: the lost SYN is not its round trip.
  EXPECT_LT(outcome.round_trip, 300ms);

  // Without a loss the figure stays the quick one.
  ConnectOutcome quick = asio::co_spawn(Runtime::instance().make_strand(),
                                        tcp_connect_within(0x7F000001, drone.port()), asio::use_future)
                             .get();
  EXPECT_EQ(quick.result, ConnectResult::connected);
  // Below the lost-SYN figure; the margin leaves room for a busy machine.
  EXPECT_LT(quick.elapsed, 900ms);
}

TEST(RouteLatency, ARouteWhoseFirstSynWasLostComesSecond) {
  if (!own_network) GTEST_SKIP() << "needs root for a network namespace of its own";
  const std::map<std::string, test::ScriptedReply> agent = {{"/hkey", reply_with("200 OK", kKey + "\n")}};
  // One drone on two addresses; the lower one would come first on a tie.
  SynDropper lossy("127.0.0.2", kAgentPort);
  LoopbackServer steady(agent, "127.0.0.3", kAgentPort);

  const std::vector<Ipv4Address> addresses = {0x7F000002, 0x7F000003};  // outlives the sweep, which holds it
  // One network: the steady address answers at once, which shortens the
  // lossy one's limit, yet not below the resent SYN.
  auto sweeping = asio::co_spawn(Runtime::instance().make_strand(), sweep_addresses(addresses, 256, SweepScope{}),
                                 asio::use_future);
  ASSERT_TRUE(lossy.dropped_one(2s)) << "the first SYN was not dropped";
  auto server = lossy.serve(agent);
  SweepResult result = sweeping.get();

  ASSERT_EQ(result.drones.size(), 1u);
  const DiscoveredDrone& drone = result.drones.front();
  EXPECT_EQ(drone.hkey, kKey);
  ASSERT_EQ(drone.routes.size(), 2u);
  EXPECT_EQ(drone.routes[0].address, "127.0.0.3");
  EXPECT_LT(drone.routes[0].latency_ms, 300u);
  EXPECT_EQ(drone.routes[1].address, "127.0.0.2");
  EXPECT_GE(drone.routes[1].latency_ms, 900u);
  EXPECT_LT(drone.routes[1].latency_ms, 2500u);
}

// Brings the namespace's loopback interface up.
bool loopback_up() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(s, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
  up = up && ioctl(s, SIOCSIFFLAGS, &request) == 0;
  close(s);
  return up;
}

}  // namespace
}  // namespace vuvi

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Before any thread exists: threads started later share the namespace.
  vuvi::own_network = geteuid() == 0 && unshare(CLONE_NEWNET) == 0 && vuvi::loopback_up();
  return RUN_ALL_TESTS();
}
