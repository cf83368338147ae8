#pragma once
// How one drone operation ended. A failure is a result the operator reads,
// not a command error.
#include <string>

#include "vuvi/json_text.hpp"

namespace vuvi {

struct OpOutcome {
  enum class Kind { done, needs_password, failed };
  Kind kind = Kind::done;
  std::string detail;  // failed only: the client's error text or "{code} {reason}"

  static OpOutcome done() { return {Kind::done, {}}; }
  static OpOutcome needs_password() { return {Kind::needs_password, {}}; }
  static OpOutcome failed(std::string detail) { return {Kind::failed, std::move(detail)}; }

  bool operator==(const OpOutcome&) const = default;
};

// {"kind":"done"}, {"kind":"needs_password"}, {"kind":"failed","detail":...}
Json to_json(const OpOutcome& outcome);

}  // namespace vuvi
