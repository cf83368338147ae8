#pragma once
// How long a probe waits for a TCP connection before it gives an address up:
// the one rule every scan, sweep and gateway probe follows, and the state one
// sweep keeps per network to follow it.
#include <algorithm>
#include <asio/any_io_executor.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "net/cidr.hpp"

namespace vuvi {

// No address is waited for longer than kConnectLimit. Within one sweep, once
// hosts of a network have accepted connections, a silent address of that
// network is given up after kResentSynAllowance plus kHandshakeMultiple times
// the slowest handshake seen there (the round trip of its answered SYN):
// - the allowance is one lost packet: the kernel sends an unanswered SYN or
//   ARP request again after 1 s, so a host whose first SYN was lost on a radio
//   link still answers in time, as it did when every address had 2.5 s;
// - the multiple is room for a host on a far slower link than its neighbours:
//   ten times as slow, with its address still to resolve where theirs are
//   known (two round trips against one), it still has the allowance to spare.
// Before any host of a network has answered nothing is known about it, so the
// full limit applies; on a network whose hosts answer slowly the rule soon
// gives the full limit back.
inline constexpr std::chrono::milliseconds kConnectLimit{2500};
inline constexpr std::chrono::milliseconds kResentSynAllowance{1250};
inline constexpr int kHandshakeMultiple = 20;

// The limit on a network whose slowest handshake so far took `slowest`, or
// the full limit when none has been seen.
constexpr std::chrono::milliseconds connect_limit(std::optional<std::chrono::milliseconds> slowest) {
  if (!slowest) return kConnectLimit;
  return std::min(kConnectLimit, kResentSynAllowance + kHandshakeMultiple * *slowest);
}

// One network's limit within one sweep, shared by its probes on any thread.
// Each probe measures its wait from its own start, so when the first answer
// shrinks the limit, probes that started before it keep only what is left of
// theirs, and a host that answers within the limit is never cut short.
class NetworkLimit {
 public:
  explicit NetworkLimit(const asio::any_io_executor& executor);

  // The limit now: full until the first answer, then by the rule above.
  std::chrono::milliseconds current() const;
  bool answered_yet() const;

  // A host of the network accepted a connection after `handshake`.
  void answered(std::chrono::milliseconds handshake);

  // Completes once the first answer has been noted (at once if it has), with
  // the error "channel closed"; a cancelled wait completes with its own error.
  template <typename Token>
  auto async_wait_first_answer(Token&& token) {
    return first_answer_.async_receive(std::forward<Token>(token));
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::chrono::milliseconds> slowest_;
  // Closed at the first answer, which wakes every probe waiting on it.
  asio::experimental::concurrent_channel<void(asio::error_code, int)> first_answer_;
};

// What a sweep knows about the addresses it probes.
struct SweepScope {
  // An address shares the limit of the first of these networks that contains
  // it; an address in none of them shares that of its /24.
  std::vector<Cidr> networks;
  // Addresses the operator typed (extra networks) and remembered drone
  // addresses keep the full limit: a known drone on a slow link is never cut
  // short. Their answers still count for their network.
  std::vector<Cidr> full_limit_networks;
  std::vector<Ipv4Address> full_limit_addresses;
};

// How one probe is limited: the network it shares a limit with (none: the
// full limit, reporting to nobody) and whether it keeps the full limit anyway.
struct ProbeLimit {
  NetworkLimit* network = nullptr;
  bool full = false;
};

// The network limits of one sweep; outlives every probe it hands out.
class SweepLimits {
 public:
  SweepLimits(const asio::any_io_executor& executor, SweepScope scope);

  // Called by the sweep's own task only; the limits it hands out stay put.
  ProbeLimit of(Ipv4Address address);

 private:
  asio::any_io_executor executor_;
  SweepScope scope_;
  std::unordered_set<Ipv4Address> full_limit_addresses_;
  std::vector<std::pair<Cidr, std::unique_ptr<NetworkLimit>>> limits_;
};

}  // namespace vuvi
