/*
 * Looks for the first address where anything answers and reports the modules found there.
 * Addresses are tried one after another, but the three requests to one address run together. A
 * failed request, or an address that yields no URL, counts as no answer; if that holds for the
 * whole list, the result is a default ModuleProbe.
 */
#include "vuvi/module_probe.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include "json_scan.hpp"
#include "vuvi/drone_url.hpp"
#include "vuvi/http_client.hpp"

namespace vuvi {

namespace {

struct StatusMemberReader : JsonScan {
  bool found = false;
  bool key(std::string& name) {
    // Only a name at depth 1 counts, so a "status" nested deeper does not make the body a module
    // state.
    if (depth == 1 && name == "status") found = true;
    return true;
  }
};

// Any HTTP answer, whatever its status, means something listens there.
asio::awaitable<bool> answers(std::optional<std::string> url) {
  // Failure is returned as false, not thrown: the && in probe_modules cancels the remaining
  // requests when one of them throws, so a refused port would spoil the other two answers.
  if (!url) co_return false;
  try {
    co_await HttpClient::shared().get(std::move(*url), kModuleProbeLimit);
    co_return true;
  } catch (const HttpError&) {
    // Refused, silent past the limit or cut off: no module here.
  }
  co_return false;
}

asio::awaitable<bool> answers_module_state(std::optional<std::string> url) {
  if (!url) co_return false;
  try {
    HttpResponse answer = co_await HttpClient::shared().get(std::move(*url), kModuleProbeLimit);
    // Unlike in answers, a reply alone is not enough here; another server on that port is ruled
    // out unless its body looks like a module state.
    co_return is_module_state(answer.body);
  } catch (const HttpError&) {
    // As above.
  }
  co_return false;
}

std::optional<std::string> url_of(const ServiceBase& base, const std::string& address, std::uint16_t port,
                                  std::string_view path) {
  auto service = base(address, port);
  if (!service) return std::nullopt;
  return *service + std::string(path);
}

}  // namespace

Json to_json(const ModuleProbe& probe) {
  Json json = Json::object();
  json["ids"] = Json::array();
  for (const auto& id : probe.ids) json["ids"].push_back(id);
  json["probed"] = probe.probed;
  return json;
}

bool is_module_state(std::string_view body) {
  StatusMemberReader reader;
  // The reader may have seen "status" before the text turned out to be broken, so the scan must
  // succeed as well. The member's value is not looked at.
  return scan_json(body, reader) && reader.found;
}

asio::awaitable<ModuleProbe> probe_modules(std::vector<std::string> addresses) {
  co_return co_await probe_modules(std::move(addresses), drone_service_base);
}

// The list is taken by value so that the coroutine owns it while it is suspended in the requests.
asio::awaitable<ModuleProbe> probe_modules(std::vector<std::string> addresses, ServiceBase base) {
  using namespace asio::experimental::awaitable_operators;
  for (const auto& address : addresses) {
    // Helmor's telemetry, the agent's liveness and Drovik's state, all at once.
    auto [helmor, agent, drovik] = co_await (answers(url_of(base, address, kWebPort, "/cpujson")) &&
                                             answers(url_of(base, address, kAgentPort, "/ping")) &&
                                             answers_module_state(url_of(base, address, kModuleStatePort, "/api/state")));
    if (!helmor && !agent && !drovik) continue;
    ModuleProbe probe;
    // An agent that answers alone still ends the search: probed is true and ids stays empty,
    // meaning a drone was reached but neither module answered.
    probe.probed = true;
    if (helmor) probe.ids.emplace_back("helmor");
    if (drovik) probe.ids.emplace_back("drovik");
    co_return probe;
  }
  co_return ModuleProbe{};
}

}  // namespace vuvi
