#pragma once
// Which file of the interface bundle a vuvi: URI names. Pure logic, so the
// security boundary of the scheme can be tested without a web view.
#include <optional>
#include <string>
#include <string_view>

namespace vuvi::desktop {

inline constexpr std::string_view kAssetScheme = "vuvi";
// The one host of the scheme; the page's origin is vuvi://app.
inline constexpr std::string_view kAssetHost = "app";
inline constexpr std::string_view kStartUri = "vuvi://app/index.html";

// Whether `uri` belongs to the interface's own origin, vuvi://app.
bool is_app_uri(std::string_view uri);

// The resource path under `bundle_prefix` that `uri` asks for, or nothing
// when the URI is not ours or its path could reach outside the bundle
// (dot segments, empty segments, bad escapes, NUL). The root means
// index.html; query and fragment are ignored.
std::optional<std::string> asset_resource_path(std::string_view uri, std::string_view bundle_prefix);

// The MIME type of a bundle file, from its extension.
std::string_view asset_mime_type(std::string_view path);

}  // namespace vuvi::desktop
