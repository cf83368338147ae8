#pragma once
// `poll_drone`: the live state of one drone, tried address by address.
#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "net/drone_address.hpp"
#include "telemetry/cpu_json.hpp"
#include "telemetry/drone_status.hpp"

namespace vuvi {

// Each of /cpujson and /localrev, from connecting to the end of the body.
inline constexpr std::chrono::milliseconds kTelemetryLimit{4000};
inline constexpr std::chrono::milliseconds kPasswordStateLimit{4000};
// The telemetry's 35 members with its message lists take a few kilobytes, the
// password state less; either may be the drone's login page instead.
inline constexpr std::size_t kTelemetryBodyLimit = 64 * 1024;
inline constexpr std::size_t kPasswordStateBodyLimit = 64 * 1024;

// What a /cpujson body says, judged by its content alone.
struct TelemetryBody {
  enum class Kind {
    password_page,  // the drone shows its login page instead
    not_reporting,  // exactly "{}"
    document,
    invalid,
  };
  Kind kind = Kind::invalid;
  CpuJson document;  // filled for Kind::document
};

TelemetryBody read_telemetry_body(std::string_view bytes);

// Tries the addresses in order and answers the first telemetry or password
// page; "unreachable" when none answers usefully. Never fails because of the
// drone.
asio::awaitable<DroneStatus> poll_drone(std::vector<DroneAddress> addresses);

}  // namespace vuvi
