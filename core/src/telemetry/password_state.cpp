#include "telemetry/password_state.hpp"

#include "runtime/json_scan.hpp"

namespace vuvi {

namespace {

// Follows {"manage": {"hash": "..."}} and nothing else.
struct LocalrevReader : JsonScan {
  bool top_is_object = false;
  bool at_manage = false;    // the next depth-1 value is `manage`
  bool in_manage = false;    // inside the `manage` object
  bool at_hash = false;      // the next depth-2 value is `hash`
  bool manage_hash = false;  // the last `manage` seen holds a non-empty `hash`

  // A value arriving at `depth` for the member named just before it.
  void scalar_value() {
    if (depth == 1 && at_manage) manage_hash = false;  // `manage` is no object
    if (depth == 2 && in_manage && at_hash) manage_hash = false;
  }

  bool null() {
    scalar_value();
    return true;
  }
  bool boolean(bool) { return null(); }
  bool number_integer(Json::number_integer_t) { return null(); }
  bool number_unsigned(Json::number_unsigned_t) { return null(); }
  bool number_float(Json::number_float_t, const std::string&) { return null(); }
  bool string(std::string& value) {
    if (depth == 2 && in_manage && at_hash) {
      manage_hash = !value.empty();
      return true;
    }
    return null();
  }
  bool start_object(std::size_t size) {
    if (depth == 0) top_is_object = true;
    if (depth == 1 && at_manage) {
      in_manage = true;
      manage_hash = false;
    } else if (depth == 2 && in_manage && at_hash) {
      manage_hash = false;
    }
    return JsonScan::start_object(size);
  }
  bool start_array(std::size_t size) {
    scalar_value();
    return JsonScan::start_array(size);
  }
  bool end_object() {
    JsonScan::end_object();
    if (depth == 1) in_manage = false;
    return true;
  }
  bool key(std::string& name) {
    if (depth == 1 && top_is_object) at_manage = name == "manage";
    if (depth == 2 && in_manage) at_hash = name == "hash";
    return true;
  }
};

}  // namespace

std::optional<bool> password_set_from(std::string_view body) {
  LocalrevReader reader;
  if (!scan_json(body, reader)) return std::nullopt;
  return reader.manage_hash;
}

}  // namespace vuvi
