// `/cpujson` bodies: the body rules, the telemetry document and the status
// record made from it, down to its JSON text.
#include "fuzz_input.hpp"
#include "telemetry/drone_status.hpp"
#include "telemetry/telemetry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vuvi;
  TelemetryBody body = read_telemetry_body(fuzz::as_text(data, size));
  switch (body.kind) {
    case TelemetryBody::Kind::document:
      (void)to_json_text(to_json(DroneStatus(status_from_telemetry(body.document, true))));
      break;
    case TelemetryBody::Kind::not_reporting:
      (void)to_json_text(to_json(DroneStatus(status_not_reporting(std::nullopt))));
      break;
    default:
      break;
  }
  return 0;
}
