#include "telemetry/telemetry.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <optional>

#include "net/drone_url.hpp"
#include "net/http_client.hpp"
#include "net/password_page.hpp"
#include "runtime/text.hpp"
#include "telemetry/password_state.hpp"

namespace vuvi {

namespace {

// What one address gave: a status, or nothing when the address failed.
using AddressOutcome = std::optional<DroneStatus>;

asio::awaitable<std::optional<TelemetryBody>> fetch_telemetry(std::string url) {
  try {
    HttpResponse answer = co_await HttpClient::shared().get(std::move(url), kTelemetryLimit, kTelemetryBodyLimit);
    co_return read_telemetry_body(answer.body);
  } catch (const HttpError&) {
    // Sending, the limit or the body failed: this address gives nothing.
  }
  co_return std::nullopt;
}

asio::awaitable<std::optional<bool>> fetch_password_set(std::string url) {
  try {
    HttpResponse answer =
        co_await HttpClient::shared().get(std::move(url), kPasswordStateLimit, kPasswordStateBodyLimit);
    co_return password_set_from(answer.body);
  } catch (const HttpError&) {
    // Unknown password state; it never decides whether the drone answered.
  }
  co_return std::nullopt;
}

asio::awaitable<AddressOutcome> poll_address(DroneAddress drone) {
  using namespace asio::experimental::awaitable_operators;
  // Neither task throws, so both always run to their end.
  auto [telemetry, password_set] = co_await (fetch_telemetry(drone_url(drone, DroneService::web, "/cpujson")) &&
                                             fetch_password_set(drone_url(drone, DroneService::web, "/localrev")));
  if (!telemetry) co_return std::nullopt;
  switch (telemetry->kind) {
    case TelemetryBody::Kind::password_page:
      co_return DroneStatus(DroneNeedsPassword{});
    case TelemetryBody::Kind::not_reporting:
      co_return DroneStatus(status_not_reporting(password_set));
    case TelemetryBody::Kind::document:
      co_return DroneStatus(status_from_telemetry(telemetry->document, password_set));
    case TelemetryBody::Kind::invalid:
      break;
  }
  co_return std::nullopt;
}

}  // namespace

TelemetryBody read_telemetry_body(std::string_view bytes) {
  std::string text = decode_utf8_lossy(bytes);
  TelemetryBody result;
  if (is_password_page(text)) {
    result.kind = TelemetryBody::Kind::password_page;
    return result;
  }
  // Leading white space only: "{}" followed by a newline is a document.
  std::string_view trimmed = trim_unicode_space(text);
  std::string_view body = std::string_view(text).substr(static_cast<std::size_t>(trimmed.data() - text.data()));
  if (body == "{}") {
    result.kind = TelemetryBody::Kind::not_reporting;
  } else if (auto document = decode_cpu_json(body)) {
    result.kind = TelemetryBody::Kind::document;
    result.document = std::move(*document);
  }
  return result;
}

asio::awaitable<DroneStatus> poll_drone(std::vector<DroneAddress> addresses) {
  for (const auto& address : addresses) {
    if (auto status = co_await poll_address(address)) co_return std::move(*status);
  }
  co_return DroneStatus(DroneUnreachable{});
}

}  // namespace vuvi
