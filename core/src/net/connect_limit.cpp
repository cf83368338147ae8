/*
 * Keeps the slowest handshake of each network in a sweep and derives from it how long probes wait.
 * The sweep gets a ProbeLimit for an address from SweepLimits::of, and answers reported to its
 * NetworkLimit update the time that current() uses.
 */
#include "net/connect_limit.hpp"

#include <algorithm>

namespace vuvi {

NetworkLimit::NetworkLimit(const asio::any_io_executor& executor) : first_answer_(executor) {}

std::chrono::milliseconds NetworkLimit::current() const {
  std::lock_guard lock(mutex_);
  return connect_limit(slowest_);
}

bool NetworkLimit::answered_yet() const {
  std::lock_guard lock(mutex_);
  return slowest_.has_value();
}

void NetworkLimit::answered(std::chrono::milliseconds handshake) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = !slowest_;
    if (first || handshake > *slowest_) slowest_ = handshake;
  }
  // Closed after slowest_ is set and the lock released, so a probe woken by it can call current()
  // at once and see the new time.
  if (first) first_answer_.close();
}

SweepLimits::SweepLimits(const asio::any_io_executor& executor, SweepScope scope)
    : executor_(executor),
      scope_(std::move(scope)),
      full_limit_addresses_(scope_.full_limit_addresses.begin(), scope_.full_limit_addresses.end()) {}

ProbeLimit SweepLimits::of(Ipv4Address address) {
  Cidr network = Cidr{address, 24}.masked();
  for (const Cidr& n : scope_.networks) {
    if (n.contains(address)) {
      network = n.masked();
      break;
    }
  }
  auto shared = std::find_if(limits_.begin(), limits_.end(), [&](const auto& entry) { return entry.first == network; });
  if (shared == limits_.end()) {
    // Probes hold raw pointers to these limits, so each has its own allocation: growing limits_
    // moves the entries but not the NetworkLimit objects.
    limits_.emplace_back(network, std::make_unique<NetworkLimit>(executor_));
    shared = std::prev(limits_.end());
  }
  bool full = full_limit_addresses_.contains(address) ||
              std::any_of(scope_.full_limit_networks.begin(), scope_.full_limit_networks.end(),
                          [&](const Cidr& n) { return n.contains(address); });
  return ProbeLimit{shared->second.get(), full};
}

}  // namespace vuvi
