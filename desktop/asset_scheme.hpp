#pragma once
// The vuvi: URI scheme, which serves the interface bundle compiled into the program.
#include <webkit2/webkit2.h>

namespace vuvi::desktop {

// Serves only files the bundle holds, with their MIME type and the content
// policy; every other request fails.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace vuvi::desktop
