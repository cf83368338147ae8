/*
 * Copies settings from one drone to several. copy_targets turns the given texts into checked
 * targets, copy_drone_settings reads the source, leaves out its held keys and writes the rest to
 * the targets, and to_json shapes the report. An unusable source throws before anything is
 * written, while a failed write only marks that target's result.
 */
#include "settings/settings_copy.hpp"

#include <exception>

#include "settings/held_keys.hpp"
#include "settings/settings_read.hpp"
#include "settings/settings_write.hpp"
#include "vuvi/error.hpp"

namespace vuvi {

std::vector<CopyTarget> copy_targets(const std::vector<std::string>& given) {
  std::vector<CopyTarget> targets;
  targets.reserve(given.size());
  for (const std::string& text : given) targets.push_back({text, DroneAddress::parse(text)});
  return targets;
}

asio::awaitable<CopyReport> copy_drone_settings(DroneAddress from, std::vector<CopyTarget> to) {
  DroneValues source = co_await read_drone_values(std::move(from));
  if (source.values.empty()) throw Error("the source drone returned no settings");
  SplitSettings split = split_held_keys(source.values);
  // Reached when the source has held keys only, for example just "manage.serial".
  if (split.shareable.empty()) throw Error("the source drone has nothing shareable to copy");

  CopyReport report;
  // Counts what was taken from the source, not what was written: 40 settings and three targets,
  // one of them failing, still report 40.
  report.copied = split.shareable.size();
  report.held = std::move(split.held);
  // One target after another: each write is its own read-merge-write.
  for (CopyTarget& target : to) {
    // This moves the text out of `target.given`, which is why the refusal below reads
    // `result.address`.
    CopyTargetResult result{std::move(target.given), true, {}};
    if (!target.address) {
      result.ok = false;
      result.error = DroneAddress::refusal_text(result.address);
      report.results.push_back(std::move(result));
      continue;
    }
    try {
      co_await write_drone_values(std::move(*target.address), split.shareable);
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
    // Present for successful targets too, as an empty string.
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
