#pragma once
// How far a drone has got with installing a build, from its agent's
// free-text progress line.
#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/drone_address.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {

// One progress line, or the failure text that takes its place.
inline constexpr std::size_t kProgressBodyLimit = 4 * 1024;

struct InstallProgress {
  enum class Stage { idle, downloading, installing, restarting, done, failed, unreachable, other };
  Stage stage = Stage::idle;
  std::optional<std::uint32_t> pct;  // downloading: 0 to 100 when the line gives one
  std::string text;                  // failed: the message; other: the line

  bool operator==(const InstallProgress&) const = default;
};

// The last "%" in `text` with the digits right before it, capped at 100;
// nothing without such digits or when they overflow 32 bits.
std::optional<std::uint32_t> progress_percent(std::string_view text);

// Classifies decoded progress text. Failure words are looked for first, so
// "install failed" is a failure, not an installation step.
InstallProgress classify_progress(std::string_view text);

// Reads `/progress`; a drone that does not answer is "unreachable".
asio::awaitable<InstallProgress> fetch_install_progress(DroneAddress drone);

// {"stage": ...} with `pct`, `message` or `line` where the stage has one.
Json to_json(const InstallProgress& progress);

}  // namespace vuvi
