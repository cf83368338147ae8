#include "ops/sd_lock_wait.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "ops/sd_lock.hpp"
#include "vuvi/error.hpp"

namespace vuvi {

std::string sd_wait_failure_text(bool expected) {
  // Names the state the card failed to leave.
  return std::string("SD card still reports ") + (expected ? "unlocked" : "locked") + " after reboot";
}

asio::awaitable<void> wait_sd_locked(DroneAddress drone, bool expected, SdWaitTiming timing) {
  const auto deadline = std::chrono::steady_clock::now() + timing.within;
  asio::steady_timer pause(co_await asio::this_coro::executor);
  int matches = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // Only the web service's report counts here, without the agent fallback.
    std::optional<bool> state = co_await camera_lock_state(drone);
    if (state == expected) {
      if (++matches >= kSdWaitMatches) co_return;
    } else {
      matches = 0;
    }
    pause.expires_after(timing.pause);
    co_await pause.async_wait(asio::use_awaitable);
  }
  throw Error(sd_wait_failure_text(expected));
}

}  // namespace vuvi
