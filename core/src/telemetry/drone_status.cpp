#include "telemetry/drone_status.hpp"

#include <cmath>

#include "runtime/text.hpp"
#include "telemetry/build_label.hpp"

namespace vuvi {

namespace {

// Coordinates this close to zero are an unset fix, not a place.
constexpr double kMinCoordinate = 0.0001;
// Below this a pack is not connected; the reading is only noise.
constexpr double kMinPackVoltage = 1.0;

bool is_place(const std::optional<double>& a, const std::optional<double>& b) {
  return a && b && std::fabs(*a) > kMinCoordinate && std::fabs(*b) > kMinCoordinate;
}

void apply_battery(const CpuJson& t, DroneStatusOk& s) {
  if (t.battery_voltage) {
    s.pack_attached = *t.battery_voltage > kMinPackVoltage;
    if (*s.pack_attached) {
      s.battery_v = t.battery_voltage;
      s.battery_pct = t.battery_percent;
      s.current_a = t.battery_current;
    }
  } else if (t.battery_percent && *t.battery_percent > 0.0) {
    s.pack_attached = true;
    s.battery_pct = t.battery_percent;
    s.current_a = t.battery_current;
  } else if (t.battery_percent || t.battery_current) {
    s.pack_attached = false;
  }
}

void apply_position(const CpuJson& t, DroneStatusOk& s) {
  if (t.gps_present == true && is_place(t.gps_lat, t.gps_lon)) {
    s.lat = t.gps_lat;
    s.lng = t.gps_lon;
  } else if (is_place(t.vis_lat, t.vis_lon)) {
    s.lat = t.vis_lat;
    s.lng = t.vis_lon;
    s.predicted = true;
  }
}

template <typename T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json list_json(const std::vector<std::string>& list) {
  Json json = Json::array();
  for (const auto& item : list) json.push_back(item);
  return json;
}

Json ok_json(const DroneStatusOk& s) {
  Json json = Json::object();
  json["kind"] = "ok";
  json["reporting"] = s.reporting;
  json["build"] = optional_json(s.build);
  json["build_tag"] = optional_json(s.build_tag);
  json["pack_attached"] = optional_json(s.pack_attached);
  json["battery_pct"] = optional_json(s.battery_pct);
  json["battery_v"] = optional_json(s.battery_v);
  json["current_a"] = optional_json(s.current_a);
  json["cpu_pct"] = optional_json(s.cpu_pct);
  json["temp_c"] = optional_json(s.temp_c);
  json["free_gb"] = optional_json(s.free_gb);
  json["altitude_m"] = optional_json(s.altitude_m);
  json["climb_ms"] = optional_json(s.climb_ms);
  json["roll_deg"] = optional_json(s.roll_deg);
  json["pitch_deg"] = optional_json(s.pitch_deg);
  json["heading_deg"] = optional_json(s.heading_deg);
  json["flight_mode"] = optional_json(s.flight_mode);
  json["build_date"] = optional_json(s.build_date);
  json["mavlink"] = s.mavlink;
  json["sd_locked"] = optional_json(s.sd_locked);
  json["password_set"] = optional_json(s.password_set);
  json["camera"] = s.camera;
  json["camera_streaming"] = s.camera_streaming;
  json["camera_id"] = optional_json(s.camera_id);
  json["lat"] = optional_json(s.lat);
  json["lng"] = optional_json(s.lng);
  json["predicted"] = s.predicted;
  json["errors"] = list_json(s.errors);
  json["warnings"] = list_json(s.warnings);
  json["notes"] = list_json(s.notes);
  return json;
}

Json kind_only(const char* kind) {
  Json json = Json::object();
  json["kind"] = kind;
  return json;
}

}  // namespace

DroneStatusOk status_from_telemetry(const CpuJson& t, std::optional<bool> password_set) {
  DroneStatusOk s;
  s.reporting = true;
  s.build = t.build;
  if (t.build) {
    s.build_tag = build_tag(*t.build);
    s.build_date = build_date(*t.build);
  }
  apply_battery(t, s);
  s.cpu_pct = t.cpu_usage;
  s.temp_c = t.cpu_temp;
  s.free_gb = t.free_space_gb;
  s.altitude_m = t.lidar_active == true ? t.lidar_height : t.baro_height;
  s.climb_ms = t.climb_rate;
  s.roll_deg = t.roll;
  s.pitch_deg = t.pitch;
  s.heading_deg = t.yaw;
  s.flight_mode = t.flight_mode;
  s.mavlink = t.mavlink_live == true;
  s.sd_locked = t.locked;
  s.password_set = password_set;
  s.camera = t.camera_valid == true;
  s.camera_streaming = s.camera && t.camera_width && t.camera_height && *t.camera_width > 0.0 &&
                       *t.camera_height > 0.0;
  if (t.camera_id && !trim_unicode_space(*t.camera_id).empty()) s.camera_id = t.camera_id;
  apply_position(t, s);
  s.errors = t.errors;
  s.warnings = t.warnings;
  s.notes = t.notes;
  return s;
}

DroneStatusOk status_not_reporting(std::optional<bool> password_set) {
  DroneStatusOk s;
  s.reporting = false;
  s.password_set = password_set;
  return s;
}

Json to_json(const DroneStatus& status) {
  if (const auto* ok = std::get_if<DroneStatusOk>(&status)) return ok_json(*ok);
  if (std::holds_alternative<DroneNeedsPassword>(status)) return kind_only("needs_password");
  return kind_only("unreachable");
}

}  // namespace vuvi
