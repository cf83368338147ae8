/*
 * Describes the program as JSON, taking its version from app_version and fixing `store` at false.
 */
#include "vuvi/app_identity.hpp"

namespace vuvi {

std::string_view app_version() { return VUVI_VERSION; }

Json app_info() {
  Json info = Json::object();
  info["name"] = kProductName;
  info["version"] = app_version();
  info["platform"] = kPlatform;
  info["store"] = false;
  return info;
}

}  // namespace vuvi
