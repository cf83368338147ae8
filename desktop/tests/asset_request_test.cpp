/*
 * Pins down how a page URI becomes a resource path under a prefix, which URIs count as the
 * application's own, and which MIME type a path gets. The path and MIME tests run through tables
 * of inputs with exact results, and a failing row prints its input.
 */
#include "asset_request.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vuvi::desktop {
namespace {

constexpr char kPrefix[] = "/bundle";

struct PathCase {
  const char* uri;
  std::optional<std::string> path;  // nothing: the scheme refuses it
};

TEST(AssetRequest, MapsOnlyPlainBundlePaths) {
  const PathCase cases[] = {
      {"vuvi://app/index.html", "/bundle/index.html"},
      {"vuvi://app/", "/bundle/index.html"},
      {"vuvi://app", "/bundle/index.html"},
      {"vuvi://app?lang=uk#/fleet", "/bundle/index.html"},
      {"vuvi://app/assets/index.js?v=3#top", "/bundle/assets/index.js"},
      {"vuvi://app/assets/Inter%20Var.woff2", "/bundle/assets/Inter Var.woff2"},
      // Not our origin.
      {"vuvi://other/index.html", std::nullopt},
      {"vuvi://app.other/index.html", std::nullopt},
      {"vuvi://app@evil/index.html", std::nullopt},
      {"vuvi://app:8080/index.html", std::nullopt},
      {"http://app/index.html", std::nullopt},
      {"", std::nullopt},
      // Hostile paths: climbing out, hidden dot segments, directories, bad escapes.
      {"vuvi://app/../secret", std::nullopt},
      {"vuvi://app/assets/../../secret", std::nullopt},
      {"vuvi://app/%2e%2e/secret", std::nullopt},
      {"vuvi://app/..%2Fsecret", std::nullopt},
      {"vuvi://app/./index.html", std::nullopt},
      {"vuvi://app//index.html", std::nullopt},
      {"vuvi://app/assets/", std::nullopt},
      {"vuvi://app/index.html%00.png", std::nullopt},
      {"vuvi://app/%zzindex.html", std::nullopt},
      {"vuvi://app/index.html%2", std::nullopt},
  };
  for (const auto& c : cases) {
    // Compares optionals: a refusal must be nullopt, and an empty string in its place fails the
    // row.
    EXPECT_EQ(asset_resource_path(c.uri, kPrefix), c.path) << c.uri;
  }
}

// The host has to match as a whole, since `application` merely starts with `app`, and the right
// host under another scheme is still foreign.
TEST(AssetRequest, KnowsItsOwnOrigin) {
  EXPECT_TRUE(is_app_uri("vuvi://app/index.html#/drones"));
  EXPECT_TRUE(is_app_uri("vuvi://app"));
  EXPECT_FALSE(is_app_uri("vuvi://application/index.html"));
  EXPECT_FALSE(is_app_uri("https://app/index.html"));
  EXPECT_FALSE(is_app_uri("about:blank"));
}

// Case is ignored in the extension (`INDEX.JS`). No extension, a leading dot, a dot in a directory
// name or an unlisted ending gives application/octet-stream.
TEST(AssetRequest, MimeTypesByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/b/index.html", "text/html"},
      {"/b/assets/index.js", "text/javascript"},
      {"/b/assets/INDEX.JS", "text/javascript"},
      {"/b/assets/index.css", "text/css"},
      {"/b/assets/inter.woff2", "font/woff2"},
      {"/b/assets/logo.svg", "image/svg+xml"},
      {"/b/assets/logo.png", "image/png"},
      {"/b/strings.json", "application/json"},
      {"/b/LICENSE", "application/octet-stream"},
      {"/b/.hidden", "application/octet-stream"},
      {"/b.d/file", "application/octet-stream"},
      {"/b/archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(asset_mime_type(path), type) << path;
  }
}

}  // namespace
}  // namespace vuvi::desktop
