// The connect limit: the rule's figures, which network each address shares a
// limit with, and connects on loopback that wait as long as their network's
// limit allows, measured from their own start.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "net/connect_limit.hpp"
#include "net/tcp_connect.hpp"
#include "runtime/runtime.hpp"

namespace vuvi {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

TEST(ConnectLimit, FullUntilAnAnswerThenAnAllowanceAndTwentySlowestHandshakes) {
  struct Case {
    std::optional<milliseconds> slowest;
    milliseconds limit;
  };
  const Case cases[] = {
      {std::nullopt, 2500ms},  // nothing known about the network
      {0ms, 1250ms},           // a cable: one resent SYN's worth
      {5ms, 1350ms},
      {30ms, 1850ms},          // a Wi-Fi
      {62ms, 2490ms},
      {63ms, 2500ms},          // slow networks get the full limit back
      {1100ms, 2500ms},        // a handshake that needed a resent SYN
  };
  for (const Case& c : cases) {
    EXPECT_EQ(connect_limit(c.slowest), c.limit) << (c.slowest ? std::to_string(c.slowest->count()) : "none");
  }
}

TEST(ConnectLimit, TheSlowestHandshakeSetsTheNetworksLimit) {
  NetworkLimit network(Runtime::instance().workers().get_executor());
  EXPECT_FALSE(network.answered_yet());
  EXPECT_EQ(network.current(), 2500ms);
  network.answered(3ms);
  EXPECT_TRUE(network.answered_yet());
  EXPECT_EQ(network.current(), 1310ms);
  network.answered(1ms);  // a quicker host changes nothing
  EXPECT_EQ(network.current(), 1310ms);
  network.answered(40ms);
  EXPECT_EQ(network.current(), 2050ms);
}

Ipv4Address ip(const char* text) {
  in_addr a{};
  if (inet_pton(AF_INET, text, &a) != 1) throw std::invalid_argument(text);
  return ntohl(a.s_addr);
}

TEST(ConnectLimit, AnAddressSharesTheLimitOfItsScannedNetwork) {
  SweepScope scope;
  scope.networks = {{ip("10.0.5.0"), 24}, {ip("10.21.0.0"), 21}, {ip("10.21.3.0"), 24}};
  scope.full_limit_networks = {{ip("10.1.2.0"), 24}};
  scope.full_limit_addresses = {ip("10.0.5.40")};
  SweepLimits limits(Runtime::instance().workers().get_executor(), scope);

  struct Case {
    const char* address;
    const char* shares_with;  // another address of the same network
    bool full;
  };
  const Case cases[] = {
      {"10.0.5.30", "10.0.5.254", false},
      {"10.0.5.40", "10.0.5.30", true},       // a remembered drone keeps the full limit
      {"10.21.3.4", "10.21.7.200", false},    // the first network that holds it: the /21
      {"172.20.0.5", "172.20.0.200", false},  // in no scanned network: its /24
      {"10.1.2.9", "10.1.2.10", true},        // typed by the operator
  };
  for (const Case& c : cases) {
    ProbeLimit probe = limits.of(ip(c.address));
    ASSERT_NE(probe.network, nullptr) << c.address;
    EXPECT_EQ(probe.network, limits.of(ip(c.shares_with)).network) << c.address;
    EXPECT_EQ(probe.full, c.full) << c.address;
  }
  EXPECT_NE(limits.of(ip("10.0.5.30")).network, limits.of(ip("10.0.6.30")).network);
  EXPECT_NE(limits.of(ip("172.20.0.5")).network, limits.of(ip("172.20.1.5")).network);
  EXPECT_NE(limits.of(ip("10.0.5.30")).network, limits.of(ip("10.21.0.30")).network);
}

// A port on loopback where every SYN is dropped, as at an address where no
// host answers: its listener's one-place queue is kept full.
class SilentPort {
 public:
  SilentPort() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      throw std::runtime_error(std::string("cannot listen: ") + std::strerror(errno));
    }
    port_ = ntohs(a.sin_port);
    filler_ = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("no filler");
  }
  ~SilentPort() {
    close(filler_);
    close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  std::uint16_t port_ = 0;
};

// A connect to the silent port that shares `network`'s limit; `meanwhile`
// runs on this thread while it waits.
template <typename Meanwhile>
ConnectOutcome silent_connect(NetworkLimit& network, Meanwhile meanwhile) {
  SilentPort silent;
  auto connecting = asio::co_spawn(Runtime::instance().make_strand(),
                                   tcp_connect_within(0x7F000001, silent.port(), network), asio::use_future);
  meanwhile();
  return connecting.get();
}

// How much later than its limit a wait may end on a busy machine.
constexpr milliseconds kLateWake{600};

TEST(ConnectLimit, AnAnswerShortensTheWaitOfAProbeThatStartedBeforeIt) {
  NetworkLimit network(Runtime::instance().workers().get_executor());
  // The neighbour answers 800 ms into the wait: the silent address is given
  // up 1.25 s after its own start, not 1.25 s after the answer (2.05 s) nor
  // at 2.5 s.
  ConnectOutcome outcome = silent_connect(network, [&] {
    std::this_thread::sleep_for(800ms);
    network.answered(0ms);
  });
  EXPECT_EQ(outcome.result, ConnectResult::failed);
  EXPECT_GE(outcome.elapsed, 1250ms);
  EXPECT_LT(outcome.elapsed, 1250ms + kLateWake);
}

TEST(ConnectLimit, ASlowerAnswerLengthensTheWaitAgain) {
  NetworkLimit network(Runtime::instance().workers().get_executor());
  network.answered(0ms);
  // A host with a 200 ms handshake answers while the silent address waits:
  // its network is a slow one, so the full limit applies after all.
  ConnectOutcome outcome = silent_connect(network, [&] {
    std::this_thread::sleep_for(500ms);
    network.answered(200ms);
  });
  EXPECT_EQ(outcome.result, ConnectResult::failed);
  EXPECT_GE(outcome.elapsed, 2500ms);
  EXPECT_LT(outcome.elapsed, 2500ms + kLateWake);
}

TEST(ConnectLimit, WithoutAnswersTheFullLimitApplies) {
  NetworkLimit network(Runtime::instance().workers().get_executor());
  ConnectOutcome outcome = silent_connect(network, [] {});
  EXPECT_EQ(outcome.result, ConnectResult::failed);
  EXPECT_GE(outcome.elapsed, 2500ms);
  EXPECT_LT(outcome.elapsed, 2500ms + kLateWake);
}

}  // namespace
}  // namespace vuvi
