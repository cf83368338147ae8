/*
 * Fetches a drone's web documents side by side and assembles them into values, camera names and
 * the settings form. Each parallel step runs inside `attempt`, which stores its exception, and the
 * callers then look at the outcomes in a fixed order. read_drone_values merges the camera state
 * into the parsed settings, read_drone_settings runs that read beside the form fetch, and
 * settings_result turns the outcome into JSON.
 */
#include "settings/settings_read.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <exception>
#include <optional>

#include "net/camera_choice.hpp"
#include "net/drone_url.hpp"
#include "net/http_client.hpp"
#include "net/password_page.hpp"
#include "runtime/text.hpp"
#include "settings/locals_text.hpp"
#include "settings/settings_fingerprint.hpp"
#include "settings/settings_schema.hpp"
#include "vuvi/error.hpp"

namespace vuvi {

namespace {

using namespace asio::experimental::awaitable_operators;

// The outcome of a step run beside another: both always finish, and each
// failure is looked at in the order the rules give.
template <typename T>
struct Attempt {
  std::optional<T> value;
  std::exception_ptr error;

  // Moves the value out, so call it once; exactly one of `value` and `error` is set after
  // `attempt`.
  T take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <typename T>
asio::awaitable<Attempt<T>> attempt(asio::awaitable<T> step) {
  Attempt<T> outcome;
  try {
    outcome.value.emplace(co_await std::move(step));
  } catch (...) {
    // An exception that escaped here would make the && operator cancel the step running beside
    // this one.
    outcome.error = std::current_exception();
  }
  co_return outcome;
}

asio::awaitable<std::string> fetch_text(std::string url, std::size_t body_limit) {
  // No time limit of its own: the shared client's 5 s applies.
  co_return co_await HttpClient::shared().get_text(std::move(url), std::nullopt, body_limit);
}

// The drone's login page stands in for every protected document.
void refuse_password_page(const std::string& text) {
  if (is_password_page(text)) throw Error("needs password");
}

}  // namespace

asio::awaitable<DroneValues> read_drone_values(DroneAddress drone) {
  auto [locals, camstate] =
      co_await (attempt(fetch_text(drone_url(drone, DroneService::web, "/locals"), kLocalsBodyLimit)) &&
                attempt(fetch_text(drone_url(drone, DroneService::web, "/camstate"), kCameraStateBodyLimit)));
  std::string text = locals.take();
  refuse_password_page(text);
  DroneValues current{parse_locals_text(text), {}};
  // The error is tested directly because take() would rethrow it and fail the whole read.
  if (!camstate.error) {
    if (auto choice = parse_camera_choice(*camstate.value)) {
      // A blank name such as "  " leaves the camera.profile from "/locals" in place; any other is
      // stored untrimmed.
      if (choice->camera && !trim_unicode_space(*choice->camera).empty()) {
        current.values.insert_or_assign("camera.profile", *choice->camera);
      }
      current.cameras = std::move(choice->cameras);
    }
  }
  co_return current;
}

asio::awaitable<DroneSettings> read_drone_settings(DroneAddress drone) {
  // read_drone_values starts two fetches itself, so up to three requests run at once.
  auto [values, form] = co_await (attempt(read_drone_values(drone)) &&
                                  attempt(fetch_text(drone_url(drone, DroneService::web, "/localsettings"),
                                                     kSettingsFormBodyLimit)));
  // If both steps failed, this line throws and the form's error is not seen.
  DroneValues current = values.take();
  std::string text = form.take();
  refuse_password_page(text);
  co_return DroneSettings{std::move(current), parse_settings_schema(text)};
}

Json settings_result(const DroneValues& current, const Json* schema) {
  Json values = Json::object();
  for (const auto& [key, value] : current.values) values[key] = value;
  Json result = Json::object();
  result["values"] = std::move(values);
  if (schema) result["schema"] = *schema;
  result["cameras"] = current.cameras;
  // Covers camera.profile as merged from "/camstate", so two drones with equal "/locals" but
  // different cameras in use get different hash input.
  result["fingerprint"] = settings_fingerprint(current.values);
  return result;
}

}  // namespace vuvi
