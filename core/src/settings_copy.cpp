/*
 * Copies one drone's settings to a list of others and reports how each target fared. The source is
 * read once and split into shareable and held keys, the shareable values go to each address
 * through write_drone_values, and to_json renders the report. A source failure throws and ends the
 * copy, while a target failure is recorded and the loop goes on.
 */
#include "vuvi/settings_copy.hpp"

#include <exception>

#include "vuvi/error.hpp"
#include "vuvi/held_keys.hpp"
#include "vuvi/settings_read.hpp"
#include "vuvi/settings_write.hpp"

namespace vuvi {

asio::awaitable<CopyReport> copy_drone_settings(std::string from, std::vector<std::string> to,
                                                std::uint16_t web_port) {
  DroneValues source = co_await read_drone_values(std::move(from), web_port);
  if (source.values.empty()) throw Error("the source drone returned no settings");
  SplitSettings split = split_held_keys(source.values);
  if (split.shareable.empty()) throw Error("the source drone has nothing shareable to copy");

  CopyReport report;
  // Counts keys, not targets: 40 shareable keys sent to 3 drones give 40, even if a target fails.
  report.copied = split.shareable.size();
  report.held = std::move(split.held);
  // One target after another: each write is its own read-merge-write.
  for (std::string& address : to) {
    CopyTargetResult result{address, true, {}};
    try {
      co_await write_drone_values(address, split.shareable, web_port);
    } catch (const std::exception& e) {
      result.ok = false;
      result.error = e.what();
    }
    report.results.push_back(std::move(result));
  }
  co_return report;
}

Json to_json(const CopyReport& report) {
  Json results = Json::array();
  for (const CopyTargetResult& r : report.results) {
    Json element = Json::object();
    element["address"] = r.address;
    element["ok"] = r.ok;
    element["error"] = r.error;
    results.push_back(std::move(element));
  }
  Json json = Json::object();
  json["results"] = std::move(results);
  json["copied"] = report.copied;
  json["held"] = report.held;
  return json;
}

}  // namespace vuvi
