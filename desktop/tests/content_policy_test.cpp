/*
 * Checks how the cloud service's base URL is reduced to an origin and how that origin is built
 * into the page's content security policy. One test feeds base URLs to the reduction, one splits a
 * built policy into directives and compares their sources, and one repeats both steps with the URL
 * compiled into this build and compares the result with the window's policy. The origin appears in
 * the policy as it stands, so the refusals in the first test decide which text can get there.
 */
#include "content_policy.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vuvi::desktop {
namespace {

struct OriginCase {
  std::string base_url;
  std::optional<std::string> origin;  // nothing: the build refuses the setting
};

TEST(ContentPolicy, CloudOriginOfTheBaseUrl) {
  // A DNS label may have at most 63 characters; the two strings sit on either side of that limit,
  // the first accepted below and the second refused.
  const std::string label63(63, 'a'), label64(64, 'a');
  const OriginCase cases[] = {
      {"http://127.0.0.1:8731", "http://127.0.0.1:8731"},
      {"http://127.0.0.1:8731/", "http://127.0.0.1:8731"},
      {"https://cloud.kalveron.com", "https://cloud.kalveron.com"},
      {"https://cloud.kalveron.com/vuvi/", "https://cloud.kalveron.com"},
      {"https://Cloud.Kalveron.COM:8443/a/b%20c", "https://Cloud.Kalveron.COM:8443"},
      {"http://localhost:65535", "http://localhost:65535"},
      {"https://" + label63 + ".example", "https://" + label63 + ".example"},
      {"https://10.0.0.7.example", "https://10.0.0.7.example"},
      // Not a URL the page calls over HTTP.
      {"", std::nullopt},
      {"cloud.kalveron.com", std::nullopt},
      {"ftp://cloud.kalveron.com", std::nullopt},
      {"HTTPS://cloud.kalveron.com", std::nullopt},
      {"https://", std::nullopt},
      {"https:///api", std::nullopt},
      {"https://:8443", std::nullopt},
      // Ports the page could not call.
      {"https://cloud.kalveron.com:", std::nullopt},
      {"https://cloud.kalveron.com:0", std::nullopt},
      {"https://cloud.kalveron.com:08443", std::nullopt},
      {"https://cloud.kalveron.com:65536", std::nullopt},
      {"https://cloud.kalveron.com:*", std::nullopt},
      {"https://cloud.kalveron.com:8443:1", std::nullopt},
      // Hosts a policy cannot name, or names as another origin than the page calls.
      {"http://[::1]:8731", std::nullopt},
      {"https://*.kalveron.com", std::nullopt},
      {"https://" + label64 + ".example", std::nullopt},
      {"https://-cloud.kalveron.com", std::nullopt},
      {"https://cloud..kalveron.com", std::nullopt},
      {"https://cloud.kalveron.com.", std::nullopt},
      {"https://user@cloud.kalveron.com", std::nullopt},
      {"http://2130706433:8731", std::nullopt},
      {"http://0x7f.1:8731", std::nullopt},
      {"http://127.000.0.1:8731", std::nullopt},
      {"http://127.1:8731", std::nullopt},
      {"http://256.0.0.1:8731", std::nullopt},
      // Text that would end the source list or the directive, or add a policy.
      {"https://cloud.kalveron.com https:", std::nullopt},
      {"https://cloud.kalveron.com;script-src *", std::nullopt},
      {"https://cloud.kalveron.com/;script-src *", std::nullopt},
      {"https://cloud.kalveron.com/,script-src *", std::nullopt},
      {"https://cloud.kalveron.com/'unsafe-eval'", std::nullopt},
      {"https://cloud.kalveron.com/\"", std::nullopt},
      {"https://cloud.kalveron.com/\r\nX-Other: 1", std::nullopt},
      {"https://cloud.kalveron.com/?a=b", std::nullopt},
      {"https://cloud.kalveron.com#top", std::nullopt},
      {std::string("https://cloud.kalveron.com\0evil", 31), std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> origin = cloud_policy_origin(c.base_url);
    // The view is copied into a std::string so that both sides have one type and nullopt still
    // means refused. The brackets in the message make an empty URL visible.
    EXPECT_EQ(origin ? std::optional<std::string>(*origin) : std::nullopt, c.origin) << "[" << c.base_url << "]";
  }
}

// Directive name to its sources.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> found;
  std::stringstream all(policy);
  // Splits at semicolons, then each piece at white space: the first word is the name, the rest are
  // sources. `default-src 'self'; font-src 'self' data:` gives two entries, the second with two
  // sources.
  for (std::string directive; std::getline(all, directive, ';');) {
    std::stringstream words(directive);
    std::string name;
    words >> name;
    // Browsers ignore a repeated directive, so its sources would have no effect; without this
    // check the map would quietly merge both lists.
    EXPECT_FALSE(found.contains(name)) << name << " twice";
    auto& sources = found[name];
    for (std::string source; words >> source;) sources.push_back(source);
  }
  return found;
}

TEST(ContentPolicy, ConnectionsOnlyToTheCloudAndTheMaps) {
  const std::string policy = content_security_policy("https://cloud.kalveron.com:8443");
  auto found = directives(policy);
  using Sources = std::vector<std::string>;
  // Sources are compared as vectors, so their order and repeats count, not just which ones are
  // there.
  EXPECT_EQ(found["default-src"], Sources({"'self'"}));
  EXPECT_EQ(found["connect-src"], Sources({"'self'", "https://cloud.kalveron.com:8443", "https://tiles.openfreemap.org",
                                           "https://server.arcgisonline.com"}));
  // Pictures: the bundle's own, the camera on the drones' web service port, the map tiles.
  EXPECT_EQ(found["img-src"], Sources({"'self'", "asset:", "data:", "blob:", "http://*:8080",
                                       "https://tiles.openfreemap.org", "https://server.arcgisonline.com"}));
  EXPECT_EQ(found["font-src"], Sources({"'self'", "data:"}));
  EXPECT_EQ(found["style-src"], Sources({"'self'", "'unsafe-inline'"}));
  // base-uri and form-action do not fall back to default-src, so they restrict nothing unless they
  // are listed themselves.
  EXPECT_EQ(found["base-uri"], Sources({"'self'"}));
  EXPECT_EQ(found["form-action"], Sources({"'self'"}));
  // Seven names were looked up above, and operator[] has added an empty entry for one that was
  // missing. A larger count therefore means a directive this test does not know.
  EXPECT_EQ(found.size(), 7u) << policy;
}

// The policy the window sends names the cloud service this program calls.
TEST(ContentPolicy, TheWindowsPolicyNamesThisBuildsCloud) {
  std::optional<std::string_view> origin = cloud_policy_origin(VUVI_CLOUD_BASE_URL);
  // Stops the test here if the build's URL is refused, before the empty optional is read.
  ASSERT_TRUE(origin.has_value());
  EXPECT_EQ(window_content_policy(), content_security_policy(*origin));
  const std::string& policy = window_content_policy();
  EXPECT_NE(policy.find("connect-src 'self' " + std::string(*origin) + " "), std::string::npos) << policy;
  // One header line: nothing that ends it or starts another policy.
  EXPECT_EQ(policy.find_first_of("\r\n,\"\\"), std::string::npos) << policy;
}

}  // namespace
}  // namespace vuvi::desktop
