#pragma once
// What the web view may load, sent with every file of the interface bundle.
#include <string_view>

namespace vuvi::desktop {

// Scripts, frames and everything unlisted come only from the bundle. Images
// may also come from plain-HTTP hosts (drone cameras) and the two map tile
// services; connections go to the bundle, the loopback stand-ins on any port
// and any HTTPS origin (the cloud service, the tile services). The command
// bridge is a script message handler, not an origin, so it needs no entry.
// Drone traffic goes through the core, never through the page.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; "
    "img-src 'self' asset: data: blob: http: https://tiles.openfreemap.org https://server.arcgisonline.com; "
    "style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; "
    "connect-src 'self' https://tiles.openfreemap.org https://server.arcgisonline.com "
    "http://127.0.0.1:* http://localhost:* https:; "
    "base-uri 'self'; "
    "form-action 'self'";

}  // namespace vuvi::desktop
