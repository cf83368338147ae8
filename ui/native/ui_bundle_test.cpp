// The embedded bundle must hold exactly the files of the interface build,
// byte for byte, where the desktop's asset scheme looks for them.
#include "vuvi/ui_bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kDist = VUVI_UI_DIST_DIR;

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using Bytes = std::unique_ptr<GBytes, BytesUnref>;

// Contents of one bundle path, or null when the bundle lacks it.
Bytes lookup(const std::string& path) {
  return Bytes(g_resource_lookup_data(vuvi_ui_bundle(), path.c_str(),
                                      G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
}

std::string text(const Bytes& bytes) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data, size);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Relative paths of every file under a bundle directory (path ends in "/").
void bundle_files(const std::string& dir, const std::string& rel, std::set<std::string>& out) {
  char** children = g_resource_enumerate_children(vuvi_ui_bundle(), dir.c_str(),
                                                  G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  ASSERT_NE(children, nullptr) << dir;
  for (char** child = children; *child != nullptr; ++child) {
    const std::string name = *child;
    if (name.ends_with("/"))
      bundle_files(dir + name, rel + name, out);
    else
      out.insert(rel + name);
  }
  g_strfreev(children);
}

const std::string kRoot = std::string(VUVI_UI_RESOURCE_PREFIX) + "/";

TEST(UiBundle, HoldsEveryBuiltFileUnchangedAndNothingElse) {
  std::set<std::string> built;
  for (const auto& entry : fs::recursive_directory_iterator(kDist))
    if (entry.is_regular_file()) built.insert(entry.path().lexically_relative(kDist).generic_string());
  ASSERT_TRUE(built.contains("index.html"));

  std::set<std::string> bundled;
  bundle_files(kRoot, "", bundled);
  EXPECT_EQ(bundled, built);

  for (const auto& rel : built) {
    const Bytes bytes = lookup(kRoot + rel);
    ASSERT_NE(bytes, nullptr) << rel;
    EXPECT_EQ(text(bytes), read_file(kDist / rel)) << rel;
  }
}

TEST(UiBundle, IndexIsTheProductPage) {
  const Bytes index = lookup(kRoot + "index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_NE(text(index).find("<title>KALVERON Vuvi</title>"), std::string::npos);
}

// The page is served from the app's own scheme, so everything it loads must
// be a relative path that the bundle holds.
TEST(UiBundle, IndexLoadsOnlyRelativePathsTheBundleHolds) {
  const std::string index = text(lookup(kRoot + "index.html"));
  const std::regex ref(R"re((?:src|href)="([^"]*)")re");
  int refs = 0;
  for (std::sregex_iterator it(index.begin(), index.end(), ref), end; it != end; ++it, ++refs) {
    const std::string url = (*it)[1];
    ASSERT_TRUE(url.starts_with("./")) << url;
    EXPECT_NE(lookup(kRoot + url.substr(2)), nullptr) << url;
  }
  EXPECT_GE(refs, 1);
}

TEST(UiBundle, UnknownPathsAreNotFound) {
  for (const std::string& path : {kRoot + "missing.html", kRoot + "../index.html", std::string("/index.html")})
    EXPECT_EQ(lookup(path), nullptr) << path;
}

TEST(UiBundle, IsRegisteredForGlobalLookups) {
  vuvi_ui_bundle();
  Bytes global(g_resources_lookup_data((kRoot + "index.html").c_str(),
                                       G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  EXPECT_NE(global, nullptr);
}

}  // namespace
