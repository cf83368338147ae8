/*
 * Finds networks worth sweeping by probing a fixed list of private /24 gateways, then sweeps the
 * ones that answer. A due call claims the search slot in the discovery memory and spawns one
 * coroutine, which runs the passes in sequence. A pass builds its candidates afresh, starts a
 * gated probe for each, and collects the outcomes through a channel. Answering networks go into
 * the discovery memory, which is also where the next pass looks for known networks, so one pass
 * narrows the work of those after it. Sweep results are merged from inside the receiving loop, one
 * network at a time.
 */
#include "discovery/gateway_search.hpp"

#include <algorithm>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "discovery/background_sweep.hpp"
#include "discovery/discovery_memory.hpp"
#include "discovery/discovery_trace.hpp"
#include "net/icmp_echo.hpp"
#include "net/tcp_connect.hpp"
#include "runtime/gate.hpp"
#include "runtime/runtime.hpp"
#include "runtime/task_group.hpp"

namespace vuvi {

namespace {

using Clock = std::chrono::steady_clock;

enum class ProbeKind { echo, tcp };

struct Pass {
  std::uint8_t host;
  ProbeKind kind;
  std::uint16_t port;  // TCP passes only
  std::string_view text;
};

// The order matters: a network found by an earlier pass is remembered as live and drops out of
// later candidate lists, so a gateway that answers the echo at .1 is not tried again at .254 or
// over TCP.
constexpr Pass kPasses[] = {
    {1, ProbeKind::echo, 0, "(1, Echo)"},
    {1, ProbeKind::tcp, 80, "(1, Tcp(80))"},
    {254, ProbeKind::echo, 0, "(254, Echo)"},
    {254, ProbeKind::tcp, 80, "(254, Tcp(80))"},
    {1, ProbeKind::tcp, 443, "(1, Tcp(443))"},
};
constexpr std::size_t kEchoGateWidth = 128;
constexpr std::size_t kTcpGateWidth = 256;
// Sweeps run one after another inside a pass, so this bounds how long they can delay the next
// pass.
constexpr std::size_t kSweptPerPass = 8;
constexpr std::size_t kGatewaySweepConcurrency = 256;

// Gives the search slot back however the search ends.
struct SearchSlotRelease {
  ~SearchSlotRelease() { discovery_memory().end_gateway_search(); }
};

asio::awaitable<bool> gateway_answers(Ipv4Address address, const Pass& pass) {
  if (pass.kind == ProbeKind::echo) {
    // The echo blocks its thread, so it is handed to run_blocking while this coroutine waits.
    co_return co_await run_blocking([address] { return icmp_echo(address); });
  }
  // A gateway is the only address a pass probes on its network, so no host
  // there has answered yet: the connect-limit rule gives it the full limit.
  ConnectOutcome outcome = co_await tcp_connect_within(address, pass.port, connect_limit(std::nullopt));
  co_return outcome.result != ConnectResult::failed;  // a refusal is an answer too
}

// Repeats in the joined list do no harm: gateway_candidates only asks whether some known network
// covers a candidate.
std::vector<Cidr> known_networks(const std::vector<Cidr>& scan) {
  std::vector<Cidr> known = scan;
  RememberedNetworks remembered = discovery_memory().remembered_networks();
  known.insert(known.end(), remembered.learned.begin(), remembered.learned.end());
  known.insert(known.end(), remembered.live.begin(), remembered.live.end());
  return known;
}

asio::awaitable<void> run_pass(const Pass& pass, const std::vector<Cidr>& scan, Clock::time_point search_start) {
  auto executor = co_await asio::this_coro::executor;
  std::vector<Cidr> candidates = gateway_candidates(known_networks(scan));
  Gate gate(executor, pass.kind == ProbeKind::echo ? kEchoGateWidth : kTcpGateWidth);

  // Every probe reports once, answered or not, so the pass knows when all ended.
  using Report = asio::experimental::concurrent_channel<void(asio::error_code, std::optional<Cidr>)>;
  // There is room for one report per candidate, so try_send does not fail for lack of space even
  // while the loop below is busy sweeping. A lost report would leave that loop waiting forever.
  // The minimum of 1 covers an empty candidate list.
  Report reports(executor, std::max<std::size_t>(candidates.size(), 1));
  TaskGroup probes(executor);
  for (const Cidr& candidate : candidates) {
    // The lambda captures nothing and takes parameters, because captures would die with the
    // temporary lambda while its coroutine still runs. `network` is copied; the pass, gate and
    // channel are references and must outlive the probe.
    probes.spawn([](Cidr network, const Pass& pass, Gate& gate, Report& reports) -> asio::awaitable<void> {
      bool answered = false;
      try {
        Gate::Pass permit = co_await gate.enter();
        Ipv4Address probe = (network.base & 0xFFFFFF00u) | pass.host;
        answered = co_await gateway_answers(probe, pass);
      } catch (...) {
        // A probe that ends abnormally counts as no answer.
      }
      // Sent outside the try block, so a probe that threw still reports, as no answer.
      reports.try_send(asio::error_code{}, answered ? std::optional<Cidr>(network) : std::nullopt);
    }(candidate, pass, gate, reports));
  }
  auto pass_start = Clock::now();

  std::size_t live = 0, swept = 0;
  // Reports come in the order probes finish, not in candidate order; the index only counts them.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::optional<Cidr> network = co_await reports.async_receive(asio::use_awaitable);
    if (!network || !discovery_memory().record_live_network(*network)) continue;
    ++live;
    // The time is taken when the report is received, so it includes any sweeps that ran while the
    // report waited in the channel.
    discovery_trace("gateway of " + network->text() + " answered at " + format_elapsed(Clock::now() - pass_start));
    if (swept >= kSweptPerPass) continue;  // from the ninth on, only recorded
    ++swept;
    SweepScope scope;
    scope.networks.push_back(*network);
    scope.full_limit_addresses = discovery_memory().known_drone_addresses();
    SweepResult result = co_await sweep_addresses(subnet_hosts(*network), kGatewaySweepConcurrency, std::move(scope));
    discovery_trace("swept " + network->text() + ": " + std::to_string(result.drones.size()) + " drones at " +
                    format_elapsed(Clock::now() - pass_start));
    merge_sweep_results(result);
  }
  // The last report can arrive before its coroutine has ended, and the probes still refer to the
  // local gate and channel.
  co_await probes.wait();
  discovery_trace("pass " + std::string(pass.text) + ": " + std::to_string(candidates.size()) + " probes, " +
                  std::to_string(live) + " live networks, " + format_elapsed(Clock::now() - search_start));
}

// Takes `scan` by value because the spawned coroutine can outlive the caller's list.
asio::awaitable<void> gateway_search(std::vector<Cidr> scan) {
  SearchSlotRelease release;
  auto search_start = Clock::now();
  for (const Pass& pass : kPasses) co_await run_pass(pass, scan, search_start);
}

}  // namespace

std::vector<std::string> network_signature(const std::vector<InterfaceAddress>& addresses,
                                           const std::vector<Cidr>& routes) {
  std::vector<std::string> texts;
  for (const InterfaceAddress& a : addresses) {
    if ((a.address >> 24) == 127) continue;
    // The host part stays in the text, so a new address within the same network also changes the
    // signature.
    texts.push_back(Cidr{a.address, a.prefix}.text());
  }
  for (const Cidr& route : routes) {
    if (is_sweepable_network(route)) texts.push_back("route " + route.text());
  }
  // Sorting makes the signature independent of the system's order and puts equal texts side by
  // side, which std::unique needs.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

std::vector<Cidr> gateway_candidates(const std::vector<Cidr>& known) {
  std::vector<Cidr> all;
  for (std::uint32_t k = 0; k <= 255; ++k) all.push_back({0xC0A80000u | (k << 8), 24});  // 192.168.k.0
  for (std::uint32_t k = 0; k <= 255; ++k) all.push_back({0x0A000000u | (k << 16), 24});  // 10.k.0.0
  for (std::uint32_t k = 16; k <= 31; ++k) all.push_back({0xAC000000u | (k << 16), 24});  // 172.k.0.0
  std::vector<Cidr> candidates;
  for (const Cidr& c : all) {
    bool covered = std::any_of(known.begin(), known.end(), [&](const Cidr& n) {
      return n.contains(c.base) || (n.base >> 8) == (c.base >> 8);
    });
    if (!covered) candidates.push_back(c);
  }
  return candidates;
}

void start_gateway_search_if_due(const std::vector<Cidr>& scan) {
  auto signature = network_signature(interface_addresses(), routing_table_destinations());
  auto now = Clock::now();
  // Success means the slot is already taken, so the coroutine spawned next has to give it back.
  if (!discovery_memory().start_gateway_search_if_due(std::move(signature), now, kGatewaySearchInterval)) return;
  spawn_task(gateway_search(scan), [](std::exception_ptr) {
    // The search gives its own slot back; the next due call starts a fresh one.
  });
}

}  // namespace vuvi
