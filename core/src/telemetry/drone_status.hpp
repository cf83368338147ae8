#pragma once
// The status record `poll_drone` answers: what the interface shows of a
// drone's live state, derived from its telemetry document.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "telemetry/cpu_json.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi {

// The drone answered with telemetry.
struct DroneStatusOk {
  bool reporting = true;  // false when the drone sent the empty document "{}"
  std::optional<std::string> build;
  std::optional<std::string> build_tag;
  std::optional<bool> pack_attached;
  std::optional<double> battery_pct;
  std::optional<double> battery_v;
  std::optional<double> current_a;
  std::optional<double> cpu_pct;
  std::optional<double> temp_c;
  std::optional<double> free_gb;
  std::optional<double> altitude_m;
  std::optional<double> climb_ms;
  std::optional<double> roll_deg;
  std::optional<double> pitch_deg;
  std::optional<double> heading_deg;
  std::optional<std::string> flight_mode;
  std::optional<std::string> build_date;
  bool mavlink = false;
  std::optional<bool> sd_locked;
  std::optional<bool> password_set;
  bool camera = false;
  bool camera_streaming = false;
  std::optional<std::string> camera_id;
  std::optional<double> lat;
  std::optional<double> lng;
  bool predicted = false;  // lat/lng come from the vision estimate
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
};

// The drone showed its password page instead of telemetry.
struct DroneNeedsPassword {};

// No address answered usefully.
struct DroneUnreachable {};

using DroneStatus = std::variant<DroneStatusOk, DroneNeedsPassword, DroneUnreachable>;

// The record for a telemetry document; `password_set` comes from /localrev.
DroneStatusOk status_from_telemetry(const CpuJson& telemetry, std::optional<bool> password_set);

// The record for a drone that answered "{}": up, but reporting nothing yet.
DroneStatusOk status_not_reporting(std::optional<bool> password_set);

// Tagged by `kind` ("ok", "needs_password", "unreachable"), members in the
// interface's order.
Json to_json(const DroneStatus& status);

}  // namespace vuvi
