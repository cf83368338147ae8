#include "content_policy.hpp"

namespace vuvi::desktop {

namespace {

// The cloud service the interface was built to call (a build setting).
constexpr std::string_view kCloudBaseUrl = VUVI_CLOUD_BASE_URL;
constexpr std::optional<std::string_view> kCloudOrigin = cloud_policy_origin(kCloudBaseUrl);
// A setting the policy cannot name stops the build instead of a window that
// cannot reach its cloud.
static_assert(kCloudOrigin.has_value(),
              "VUVI_CLOUD_BASE_URL must be http:// or https://, a host name or dotted IPv4 address, "
              "an optional port and an optional path");

// Tile hosts of the vector base map and the satellite imagery.
constexpr std::string_view kMapTileOrigins = "https://tiles.openfreemap.org https://server.arcgisonline.com";
// The camera picture comes from the drone's on-board web service.
constexpr std::string_view kCameraSource = "http://*:8080";

}  // namespace

std::string content_security_policy(std::string_view cloud_origin) {
  std::string policy = "default-src 'self'; img-src 'self' asset: data: blob: ";
  policy += kCameraSource;
  policy += ' ';
  policy += kMapTileOrigins;
  policy += "; style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src 'self' ";
  policy += cloud_origin;
  policy += ' ';
  policy += kMapTileOrigins;
  policy += "; base-uri 'self'; form-action 'self'";
  return policy;
}

const std::string& window_content_policy() {
  static const std::string policy = content_security_policy(*kCloudOrigin);
  return policy;
}

}  // namespace vuvi::desktop
