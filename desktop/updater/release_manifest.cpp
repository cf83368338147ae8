/*
 * Turns the JSON text of a release manifest into a ReleaseManifest or throws with the reason.
 * parse_release_manifest checks the top-level members, then each platform entry, and a single bad
 * entry fails the whole manifest. Unknown members are ignored, and signatures are carried along
 * without being verified.
 */
#include "release_manifest.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace vuvi::updater {

namespace {

[[noreturn]] void bad(const std::string& why) { throw std::runtime_error("the release manifest is malformed: " + why); }

// A missing optional member gives an empty string, but one present with another type, even null,
// is still an error.
std::string text_member(const nlohmann::json& object, const char* name, const std::string& where, bool required) {
  auto it = object.find(name);
  if (it == object.end()) {
    if (required) bad(where + "\"" + name + "\" is missing");
    return {};
  }
  if (!it->is_string()) bad(where + "\"" + name + "\" is not a string");
  return it->get<std::string>();
}

bool is_web_url(std::string_view url) {
  auto rest = url.starts_with("https://")  ? url.substr(8)
              : url.starts_with("http://") ? url.substr(7)
                                           : std::string_view{};
  if (rest.empty() || rest.front() == '/') return false;
  for (unsigned char c : url) {
    // Refuses control characters, spaces and non-ASCII bytes, so such characters must already be
    // encoded in the URL.
    if (c <= 0x20 || c >= 0x7f) return false;
  }
  return true;
}

}  // namespace

ReleaseManifest parse_release_manifest(std::string_view text) {
  // The false turns off parse exceptions; bad input yields a discarded value, which is reported
  // below in our own words.
  nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) bad("not JSON");
  if (!doc.is_object()) bad("not a JSON object");

  ReleaseManifest manifest;
  manifest.version = text_member(doc, "version", "", true);
  if (manifest.version.empty()) bad("\"version\" is empty");
  manifest.notes = text_member(doc, "notes", "", false);
  manifest.pub_date = text_member(doc, "pub_date", "", true);

  auto platforms = doc.find("platforms");
  if (platforms == doc.end()) bad("\"platforms\" is missing");
  if (!platforms->is_object()) bad("\"platforms\" is not an object");
  for (const auto& [name, entry] : platforms->items()) {
    std::string where = "platform \"" + name + "\": ";
    if (!entry.is_object()) bad(where + "not an object");
    PlatformPackage package;
    package.url = text_member(entry, "url", where, true);
    if (!is_web_url(package.url)) bad(where + "\"url\" is not an absolute http or https URL");
    package.signature = text_member(entry, "signature", where, true);
    if (package.signature.empty()) bad(where + "\"signature\" is empty");
    manifest.platforms.emplace(name, std::move(package));
  }
  return manifest;
}

}  // namespace vuvi::updater
