/*
 * Turns an agent's free-text progress line into a stage, and a stage into JSON.
 * fetch_install_progress reads and decodes the body, and classify_progress tests it against word
 * lists in a fixed order, with progress_percent supplying the number. A request that fails before
 * an answer starts gives unreachable; one that breaks off later leaves the text empty, which
 * classifies as idle.
 */
#include "install/install_progress.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "net/drone_url.hpp"
#include "net/http_answer_started.hpp"
#include "net/http_client.hpp"
#include "runtime/text.hpp"

namespace vuvi {

namespace {

constexpr std::uint32_t kFullPercent = 100;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters stay as they are and the locale
// plays no part.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& words) {
  for (auto word : words) {
    if (text.find(word) != std::string_view::npos) return true;
  }
  return false;
}

// Words in these lists must be lower case, because they are looked up in lowered text. They match
// anywhere in the line, so "install" also covers "Installing" and "reinstalled".
constexpr std::array<std::string_view, 3> kFailureWords = {"failure", "error", "failed"};
constexpr std::array<std::string_view, 2> kDoneWords = {"success", "complete"};
constexpr std::array<std::string_view, 2> kRestartWords = {"restart", "reboot"};
constexpr std::array<std::string_view, 3> kInstallWords = {"install", "unzip", "decrypt"};
constexpr std::array<std::string_view, 2> kDownloadWords = {"download", "fetch"};

}  // namespace

std::optional<std::uint32_t> progress_percent(std::string_view text) {
  // Only the last sign counts: "10% 45%" gives 45, but "45% of 100 %" gives nothing, because a
  // space stands before the last sign.
  std::size_t percent = text.rfind('%');
  if (percent == std::string_view::npos) return std::nullopt;
  std::size_t start = percent;
  while (start > 0 && is_digit(text[start - 1])) --start;
  if (start == percent) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = start; i < percent; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    // Testing after each digit keeps the 64-bit value from wrapping on a long run of digits:
    // before a step it is at most 4294967295, so the step cannot come near the 64-bit limit.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return std::min<std::uint32_t>(static_cast<std::uint32_t>(value), kFullPercent);
}

InstallProgress classify_progress(std::string_view text) {
  using Stage = InstallProgress::Stage;
  std::string_view line = trim_unicode_space(text);
  if (line.empty()) return {Stage::idle, std::nullopt, {}};
  const std::string lower = ascii_lower(line);
  if (contains_any(lower, kFailureWords)) return {Stage::failed, std::nullopt, std::string(line)};
  // The order of these tests decides lines that hold several words: "Install complete" is done,
  // and "Restarting after install" is restarting, because both lists come before the install
  // words.
  if (contains_any(lower, kDoneWords)) return {Stage::done, std::nullopt, {}};
  if (contains_any(lower, kRestartWords)) return {Stage::restarting, std::nullopt, {}};
  if (contains_any(lower, kInstallWords)) return {Stage::installing, std::nullopt, {}};
  // A percentage matters only once no earlier list has matched: "Installing 40%" is installing
  // without a number, "40%" alone is downloading with 40, and "Fetching" is downloading without
  // one.
  std::optional<std::uint32_t> pct = progress_percent(line);
  if (pct || contains_any(lower, kDownloadWords)) return {Stage::downloading, pct, {}};
  return {Stage::other, std::nullopt, std::string(line)};
}

asio::awaitable<InstallProgress> fetch_install_progress(DroneAddress drone) {
  std::string text;
  try {
    HttpResponse answer = co_await HttpClient::shared().get(drone_url(drone, DroneService::agent, "/progress"),
                                                            std::nullopt, kProgressBodyLimit);
    text = decode_utf8_lossy(answer.body);
  } catch (const HttpError& e) {
    // An answer whose body broke off reads as empty; no answer at all is unreachable.
    if (!answer_started(e)) co_return InstallProgress{InstallProgress::Stage::unreachable, std::nullopt, {}};
  }
  co_return classify_progress(text);
}

Json to_json(const InstallProgress& progress) {
  using Stage = InstallProgress::Stage;
  Json json = Json::object();
  switch (progress.stage) {
    case Stage::idle: json["stage"] = "idle"; break;
    case Stage::downloading:
      json["stage"] = "downloading";
      // The member is written even without a number, as null, so a reader finds "pct" whenever the
      // stage is downloading.
      json["pct"] = progress.pct ? Json(*progress.pct) : Json(nullptr);
      break;
    case Stage::installing: json["stage"] = "installing"; break;
    case Stage::restarting: json["stage"] = "restarting"; break;
    case Stage::done: json["stage"] = "done"; break;
    case Stage::failed:
      json["stage"] = "failed";
      json["message"] = progress.text;
      break;
    case Stage::unreachable: json["stage"] = "unreachable"; break;
    case Stage::other:
      json["stage"] = "other";
      json["line"] = progress.text;
      break;
  }
  return json;
}

}  // namespace vuvi
