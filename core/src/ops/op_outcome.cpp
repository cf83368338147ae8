/*
 * Turns an operation's outcome into the JSON object that run_op_command returns, with the detail
 * text present for a failure alone.
 */
#include "ops/op_outcome.hpp"

namespace vuvi {

Json to_json(const OpOutcome& outcome) {
  Json json = Json::object();
  switch (outcome.kind) {
    case OpOutcome::Kind::done: json["kind"] = "done"; break;
    case OpOutcome::Kind::needs_password: json["kind"] = "needs_password"; break;
    case OpOutcome::Kind::failed:
      json["kind"] = "failed";
      json["detail"] = outcome.detail;
      break;
  }
  return json;
}

}  // namespace vuvi
