#pragma once
// The telemetry document a drone serves at /cpujson, strictly decoded.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuvi {

// Every member is optional; null counts as not given for the scalar members.
struct CpuJson {
  std::optional<std::string> build;
  std::optional<double> cpu_usage;
  std::optional<double> cpu_temp;
  std::optional<double> fc_temperature;
  std::optional<double> free_space_gb;
  std::optional<double> free_memory_mb;
  std::optional<double> battery_voltage;
  std::optional<double> battery_percent;
  std::optional<double> battery_current;
  std::optional<bool> gps_present;
  std::optional<double> gps_lat;
  std::optional<double> gps_lon;
  std::optional<double> gps_alt;
  std::optional<double> vis_lat;
  std::optional<double> vis_lon;
  std::optional<double> baro_height;
  std::optional<double> lidar_height;
  std::optional<bool> lidar_active;
  std::optional<double> climb_rate;
  std::optional<double> roll;
  std::optional<double> pitch;
  std::optional<double> yaw;
  std::optional<std::string> flight_mode;
  std::optional<bool> mavlink_live;
  std::optional<bool> compass;
  std::optional<bool> locked;
  std::optional<bool> camera_valid;
  std::optional<std::string> camera_id;
  std::optional<double> camera_fov;
  std::optional<double> camera_fps;
  std::optional<double> camera_width;
  std::optional<double> camera_height;
  std::vector<std::string> errors;  // empty when absent
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
};

// Decodes one JSON object (white space may follow it, nothing else). Nothing
// when the text is not such an object, a known member has the wrong type, a
// list is null or holds anything but strings, a number is beyond the range of
// a double, or a known member is given twice. Unknown members are skipped.
std::optional<CpuJson> decode_cpu_json(std::string_view text);

}  // namespace vuvi
