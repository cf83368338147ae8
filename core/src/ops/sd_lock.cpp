/*
 * Finds out whether a drone's SD card is locked by asking up to two services. read_sd_locked tries
 * the web service's JSON first and the agent's plain flag second, each with its own parser.
 * Request failures and unusable answers both become an empty optional, which means unknown and
 * must not be read as unlocked.
 */
#include "ops/sd_lock.hpp"

#include "net/camera_choice.hpp"
#include "net/drone_url.hpp"
#include "runtime/text.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {

std::optional<bool> lock_state_from_camstate(std::string_view text) {
  // With exceptions off, broken JSON yields a discarded value, which the object check turns away.
  Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  auto it = json.find("locked");
  if (it == json.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<bool> lock_flag_from_getlock(std::string_view text) {
  std::string_view flag = trim_unicode_space(text);
  if (flag == "1") return true;
  if (flag == "0") return false;
  return std::nullopt;
}

asio::awaitable<std::optional<bool>> camera_lock_state(DroneAddress drone) {
  try {
    std::string text = co_await HttpClient::shared().get_text(drone_url(drone, DroneService::web, "/camstate"),
                                                              kLockReadLimit, kCameraStateBodyLimit);
    co_return lock_state_from_camstate(text);
  } catch (const HttpError&) {
    // Undetermined; the caller decides what to do without an answer.
  }
  co_return std::nullopt;
}

asio::awaitable<std::optional<bool>> read_sd_locked(DroneAddress drone) {
  // Tests whether there is an answer, not its value: a reported false returns here too, without
  // asking the agent.
  if (auto state = co_await camera_lock_state(drone)) co_return state;
  try {
    std::string text = co_await HttpClient::shared().get_text(drone_url(drone, DroneService::agent, "/getlock"),
                                                              kLockReadLimit, kLockFlagBodyLimit);
    co_return lock_flag_from_getlock(text);
  } catch (const HttpError&) {
    // Neither service told; the state stays unknown.
  }
  co_return std::nullopt;
}

}  // namespace vuvi
