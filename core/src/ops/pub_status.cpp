/*
 * Asks a drone's web service about its public address and reduces the answer to a PubStatus.
 * fetch_pub_status gets the body, read_document checks it member by member, and
 * pub_status_from_body derives the status. A failed request and a malformed body both end as the
 * default, inactive status, so callers cannot tell them apart from a closed address.
 */
#include "ops/pub_status.hpp"

#include <limits>

#include "net/drone_url.hpp"
#include "net/http_client.hpp"

namespace vuvi {

namespace {

// The drone's document with every member it may leave out.
struct PubStatusDocument {
  std::optional<std::string> host;
  std::optional<std::string> state;
  std::optional<std::uint16_t> ssh_port;
  std::optional<std::uint64_t> expires_in;
};

std::optional<std::uint64_t> as_unsigned(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A parsed "-0" is a signed integer of value 0 and passes here; -5 and 60.0 give nothing.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return std::nullopt;
}

// Nothing when a member has the wrong type; null counts as absent.
std::optional<PubStatusDocument> read_document(std::string_view body) {
  Json json;
  try {
    // Throws for a repeated member name as well as for broken syntax, so neither reaches the loop
    // below.
    json = parse_strict_json(body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!json.is_object()) return std::nullopt;
  PubStatusDocument doc;
  for (const auto& [name, value] : json.items()) {
    if (value.is_null()) continue;
    if (name == "host" || name == "state") {
      if (!value.is_string()) return std::nullopt;
      (name == "host" ? doc.host : doc.state) = value.get<std::string>();
    } else if (name == "ssh_port") {
      auto port = as_unsigned(value);
      // The range is checked before narrowing: 65536 would otherwise turn into port 0.
      if (!port || *port > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
      doc.ssh_port = static_cast<std::uint16_t>(*port);
    } else if (name == "expires_in") {
      auto seconds = as_unsigned(value);
      if (!seconds) return std::nullopt;
      doc.expires_in = *seconds;
    }
  }
  return doc;
}

}  // namespace

PubStatus pub_status_from_body(std::string_view body) {
  auto doc = read_document(body);
  if (!doc) return {};
  PubStatus status;
  status.host = doc->host.value_or(std::string());
  // An absent state compares unequal to "active", and an active state without a host still counts
  // as inactive.
  status.active = doc->state == "active" && !status.host.empty();
  status.expires_in_s = doc->expires_in;
  status.ssh_port = doc->ssh_port;
  return status;
}

asio::awaitable<PubStatus> fetch_pub_status(DroneAddress drone) {
  try {
    HttpResponse answer = co_await HttpClient::shared().get(drone_url(drone, DroneService::web, "/pubaddr/status"),
                                                            std::nullopt, kPubStatusBodyLimit);
    co_return pub_status_from_body(answer.body);
  } catch (const HttpError&) {
    // Only observing: a drone that does not answer has no public address open.
  }
  co_return PubStatus{};
}

Json to_json(const PubStatus& status) {
  Json json = Json::object();
  json["active"] = status.active;
  json["host"] = status.host;
  json["expires_in_s"] = status.expires_in_s ? Json(*status.expires_in_s) : Json(nullptr);
  json["ssh_port"] = status.ssh_port ? Json(*status.ssh_port) : Json(nullptr);
  return json;
}

}  // namespace vuvi
