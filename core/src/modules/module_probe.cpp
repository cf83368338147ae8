#include "modules/module_probe.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include "net/drone_url.hpp"
#include "net/http_answer_started.hpp"
#include "net/http_client.hpp"
#include "runtime/json_scan.hpp"

namespace vuvi {

namespace {

struct StatusMemberReader : JsonScan {
  bool found = false;
  bool key(std::string& name) {
    if (depth == 1 && name == "status") found = true;
    return true;
  }
};

// Any HTTP answer, whatever its status, means something listens there.
asio::awaitable<bool> answers(std::string url) {
  try {
    co_await HttpClient::shared().get(std::move(url), kModuleProbeLimit, kProbeAnswerBodyLimit);
    co_return true;
  } catch (const HttpError& e) {
    // Refused or silent past the limit: no module here. A body that broke
    // off or ran past its bound still came with an answer.
    co_return answer_started(e);
  }
}

asio::awaitable<bool> answers_module_state(std::string url) {
  try {
    HttpResponse answer = co_await HttpClient::shared().get(std::move(url), kModuleProbeLimit, kModuleStateBodyLimit);
    co_return is_module_state(answer.body);
  } catch (const HttpError&) {
    // As above.
  }
  co_return false;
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
  return scan_json(body, reader) && reader.found;
}

asio::awaitable<ModuleProbe> probe_modules(std::vector<DroneAddress> addresses) {
  using namespace asio::experimental::awaitable_operators;
  for (const auto& drone : addresses) {
    // Helmor's telemetry, the agent's liveness and Drovik's state, all at once.
    auto [helmor, agent, drovik] =
        co_await (answers(drone_url(drone, DroneService::web, "/cpujson")) &&
                  answers(drone_url(drone, DroneService::agent, "/ping")) &&
                  answers_module_state(drone_url(drone, DroneService::module_state, "/api/state")));
    if (!helmor && !agent && !drovik) continue;
    ModuleProbe probe;
    probe.probed = true;
    if (helmor) probe.ids.emplace_back("helmor");
    if (drovik) probe.ids.emplace_back("drovik");
    co_return probe;
  }
  co_return ModuleProbe{};
}

}  // namespace vuvi
