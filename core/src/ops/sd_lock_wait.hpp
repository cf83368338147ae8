#pragma once
// Waiting, typically across a reboot, until a drone's SD card reports the
// lock state asked for.
#include <asio/awaitable.hpp>
#include <chrono>
#include <string>

#include "net/drone_address.hpp"

namespace vuvi {

// The card must report the state this many probes in a row: right after a
// lock or unlock it can still show the old state before the drone reboots.
inline constexpr int kSdWaitMatches = 3;

struct SdWaitTiming {
  std::chrono::steady_clock::duration within = std::chrono::seconds(90);
  std::chrono::steady_clock::duration pause = std::chrono::seconds(2);
};

// "SD card still reports unlocked after reboot" when waiting for locked, and
// the other way round.
std::string sd_wait_failure_text(bool expected);

// Returns once `/camstate` has reported `expected` kSdWaitMatches times in a
// row; throws vuvi::Error with sd_wait_failure_text when `timing.within`
// passes first. Sleeps between probes without holding a thread.
asio::awaitable<void> wait_sd_locked(DroneAddress drone, bool expected, SdWaitTiming timing = {});

}  // namespace vuvi
