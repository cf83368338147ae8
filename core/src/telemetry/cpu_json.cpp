/*
 * Decodes telemetry JSON in a single pass, without building a tree first. scan_json feeds parser
 * events to CpuJsonReader, whose key handler looks the name up in kMembers and whose value
 * handlers store the next value through that row's member pointer. The nesting depth, the current
 * row and the list flag together decide whether a value is stored, skipped or refused. A handler
 * refuses the document by returning false, and decode_cpu_json then returns nothing.
 */
#include "telemetry/cpu_json.hpp"

#include <array>
#include <bitset>
#include <variant>

#include "runtime/json_scan.hpp"

namespace vuvi {

namespace {

using NumberField = std::optional<double> CpuJson::*;
using FlagField = std::optional<bool> CpuJson::*;
using TextField = std::optional<std::string> CpuJson::*;
using ListField = std::vector<std::string> CpuJson::*;

// The variant's alternative doubles as the expected JSON type: a value handler asks for its own
// pointer kind, and a mismatch means the wrong type.
struct Member {
  std::string_view name;
  std::variant<NumberField, FlagField, TextField, ListField> field;
};

// The size must match the number of rows. With a larger one, the spare rows would have an empty
// name and a null member pointer, and an empty key would match them.
constexpr std::array<Member, 35> kMembers = {{
    {"build", &CpuJson::build},
    {"cpu_usage", &CpuJson::cpu_usage},
    {"cpu_temp", &CpuJson::cpu_temp},
    {"fc_temperature", &CpuJson::fc_temperature},
    {"free_space_gb", &CpuJson::free_space_gb},
    {"free_memory_mb", &CpuJson::free_memory_mb},
    {"battery_voltage", &CpuJson::battery_voltage},
    {"battery_percent", &CpuJson::battery_percent},
    {"battery_current", &CpuJson::battery_current},
    {"gps_present", &CpuJson::gps_present},
    {"gps_lat", &CpuJson::gps_lat},
    {"gps_lon", &CpuJson::gps_lon},
    {"gps_alt", &CpuJson::gps_alt},
    {"vis_lat", &CpuJson::vis_lat},
    {"vis_lon", &CpuJson::vis_lon},
    {"baro_height", &CpuJson::baro_height},
    {"lidar_height", &CpuJson::lidar_height},
    {"lidar_active", &CpuJson::lidar_active},
    {"climb_rate", &CpuJson::climb_rate},
    {"roll", &CpuJson::roll},
    {"pitch", &CpuJson::pitch},
    {"yaw", &CpuJson::yaw},
    {"flight_mode", &CpuJson::flight_mode},
    {"mavlink_live", &CpuJson::mavlink_live},
    {"compass", &CpuJson::compass},
    {"locked", &CpuJson::locked},
    {"camera_valid", &CpuJson::camera_valid},
    {"camera_id", &CpuJson::camera_id},
    {"camera_fov", &CpuJson::camera_fov},
    {"camera_fps", &CpuJson::camera_fps},
    {"camera_width", &CpuJson::camera_width},
    {"camera_height", &CpuJson::camera_height},
    {"errors", &CpuJson::errors},
    {"warnings", &CpuJson::warnings},
    {"notes", &CpuJson::notes},
}};

constexpr int kUnknown = -1;

// Depth 1 is inside the document object: each key there picks the member
// whose value comes next; a known list's strings arrive at depth 2.
struct CpuJsonReader : JsonScan {
  CpuJson document;
  // One bit per row of kMembers, set once its key has been met, even if the value was null.
  std::bitset<kMembers.size()> seen;
  int current = kUnknown;  // the known member whose value is being read
  // Tells a known list from an array inside an unknown member, as both put their elements at depth
  // 2.
  bool in_list = false;

  const Member* reading() const { return current == kUnknown ? nullptr : &kMembers[current]; }

  bool reading_value() const { return depth == 1 && reading() != nullptr; }
  bool reading_list_element() const { return depth == 2 && in_list; }

  // Three outcomes: a number inside a known list or for a member of another type is refused, one
  // for an unknown member is skipped, and one for a numeric member is stored. Integers arrive here
  // as doubles, so 5 and 5.0 decode alike.
  bool take_number(double value) {
    if (reading_list_element()) return false;
    if (!reading_value()) return true;
    auto* field = std::get_if<NumberField>(&reading()->field);
    if (!field) return false;
    document.*(*field) = value;
    return true;
  }

  bool null() {
    // Depth 0 means the value is the whole document, which has to be an object.
    if (depth == 0 || reading_list_element()) return false;
    // Null is "not given" for scalars; a list must be a list.
    if (reading_value()) return !std::holds_alternative<ListField>(reading()->field);
    return true;
  }
  bool boolean(bool value) {
    if (depth == 0 || reading_list_element()) return false;
    if (!reading_value()) return true;
    auto* field = std::get_if<FlagField>(&reading()->field);
    if (!field) return false;
    document.*(*field) = value;
    return true;
  }
  bool number_integer(Json::number_integer_t value) {
    return depth != 0 && take_number(static_cast<double>(value));
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    return depth != 0 && take_number(static_cast<double>(value));
  }
  bool number_float(Json::number_float_t value, const std::string&) { return depth != 0 && take_number(value); }
  bool string(std::string& value) {
    if (depth == 0) return false;
    // The std::get below cannot fail, because in_list is set only after the row was found to be a
    // list.
    if (reading_list_element()) {
      (document.*std::get<ListField>(reading()->field)).push_back(std::move(value));
      return true;
    }
    if (!reading_value()) return true;
    auto* field = std::get_if<TextField>(&reading()->field);
    if (!field) return false;
    document.*(*field) = std::move(value);
    return true;
  }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t size) {
    // No known member is an object, so one is accepted only as the document itself or inside an
    // unknown member.
    if (reading_value() || reading_list_element()) return false;
    return JsonScan::start_object(size);
  }
  bool start_array(std::size_t size) {
    if (depth == 0 || reading_list_element()) return false;
    if (reading_value()) {
      if (!std::holds_alternative<ListField>(reading()->field)) return false;
      // Strings that follow are now appended to this member, until end_array is back at depth 1.
      in_list = true;
    }
    return JsonScan::start_array(size);
  }
  bool end_array() {
    JsonScan::end_array();
    // The base call has to come first, since the depth tested here is the one after the array has
    // closed.
    if (depth == 1) in_list = false;
    return true;
  }
  bool key(std::string& name) {
    // Keys of nested objects are ignored: a "yaw" inside an unknown member is neither stored nor
    // counted as a repeat.
    if (depth != 1) return true;
    // Without this reset, the value of an unknown key would be stored in the member read before
    // it.
    current = kUnknown;
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
      if (kMembers[i].name == name) {
        if (seen.test(i)) return false;
        seen.set(i);
        current = static_cast<int>(i);
        break;
      }
    }
    return true;
  }
};

}  // namespace

std::optional<CpuJson> decode_cpu_json(std::string_view text) {
  CpuJsonReader reader;
  if (!scan_json(text, reader)) return std::nullopt;
  // Moved out only after a complete scan, so a partly filled document is never returned.
  return std::move(reader.document);
}

}  // namespace vuvi
