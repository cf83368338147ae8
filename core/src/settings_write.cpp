/*
 * Merges given settings into those a drone already has and sends the result back over HTTP.
 * write_drone_values runs the whole sequence for an address and port: filter, check, read, merge,
 * camera request, values post. The other functions are stateless steps of it, and an error in one
 * leaves the later requests unsent.
 */
#include "vuvi/settings_write.hpp"

#include "vuvi/error.hpp"
#include "vuvi/held_keys.hpp"
#include "vuvi/http_client.hpp"
#include "vuvi/http_status_text.hpp"
#include "vuvi/settings_read.hpp"
#include "vuvi/text.hpp"
#include "vuvi/url.hpp"

namespace vuvi {

namespace {

constexpr std::string_view kCameraProfileKey = "camera.profile";

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

SettingsMap merge_settings(SettingsMap current, const SettingsMap& given) {
  for (const auto& [key, value] : given) current.insert_or_assign(key, value);
  return current;
}

std::string camera_profile_segment(std::string_view profile) {
  // Only the ends are cleaned, so " /a/b/ " becomes "a/b" and its inner slash is encoded below. A
  // value of slashes alone ends up empty and throws.
  std::string_view name = trim_unicode_space(profile);
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  if (name.empty()) throw Error("empty camera profile");
  // URL parsers resolve dot segments instead of keeping them; the empty result makes the caller
  // request the endpoint without a segment.
  if (name == "." || name == "..") return {};
  std::string segment;
  for (char c : name) {
    // The path set leaves these alone, but inside one segment they would
    // split it ("/", and "\" in http URLs) or be read as an escape ("%").
    if (c == '/' || c == '\\' || c == '%') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      segment += '%';
      // The high half of the byte gives the first digit and the low half the second: "/" is 0x2F,
      // so it becomes %2F, and "a/b%" becomes "a%2Fb%25".
      segment += kHex[static_cast<unsigned char>(c) >> 4];
      segment += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      segment += percent_encode(std::string_view(&c, 1), PercentEncodeSet::path);
    }
  }
  return segment;
}

void check_postable(const SettingsMap& given) {
  for (const auto& [key, value] : given) {
    // The line format has no escape for "=": the key a=b with the value c would be posted as
    // a=b=c, the same line as the key a with the value b=c.
    if (key.find('=') != std::string::npos) throw Error("the setting key " + in_quotes(key) + " holds \"=\"");
    if (has_line_break(key)) throw Error("the setting key " + in_quotes(key) + " holds a line break");
    if (!key.empty() && key.front() == '#') throw Error("the setting key " + in_quotes(key) + " begins with \"#\"");
    // Trimming only removes characters at the ends, so a changed size is proof of white space
    // there.
    if (trim_unicode_space(key).size() != key.size()) {
      throw Error("the setting key " + in_quotes(key) + " begins or ends with white space");
    }
    // The camera profile travels as a path segment, never in a line.
    if (key != kCameraProfileKey && has_line_break(value)) {
      throw Error("the value of " + in_quotes(key) + " holds a line break");
    }
  }
}

std::string setlocals_body(const SettingsMap& merged) {
  std::string body;
  for (const auto& [key, value] : merged) {
    if (key == kCameraProfileKey) continue;
    body += key;
    body += '=';
    body += value;
    body += '\n';
  }
  return body;
}

asio::awaitable<void> write_drone_values(std::string address, SettingsMap given, std::uint16_t web_port) {
  std::erase_if(given, [](const auto& entry) { return is_held_key(entry.first); });
  if (given.empty()) throw Error("the configuration has no shareable settings");
  check_postable(given);

  // The read comes after the check, so a refused map causes no request.
  DroneValues current = co_await read_drone_values(address, web_port);
  // The post carries the full merged set, not just the changes, and the camera below may be the
  // drone's own when none was given.
  SettingsMap merged = merge_settings(std::move(current.values), given);
  HttpClient& client = HttpClient::shared();

  // The camera comes first: a camera failure stops the write before any value is sent.
  if (auto camera = merged.find(std::string(kCameraProfileKey));
      camera != merged.end() && !trim_unicode_space(camera->second).empty()) {
    std::string url = drone_url(address, web_port, "/setcamid");
    auto parsed = Url::parse(url);
    if (!parsed) throw Error("invalid URL: " + url);
    std::string segment = camera_profile_segment(camera->second);
    // A URL with an opaque path, such as mailto:x, has no segments to extend. The profile is
    // converted first, so an empty one is reported ahead of this.
    if (parsed->has_opaque_path()) throw Error("invalid camera endpoint");
    if (!segment.empty()) url += "/" + segment;
    HttpResponse answer = co_await client.get(url);
    if (!is_success_status(answer.status)) throw Error("camera profile: " + http_status_text(answer.status));
  }

  // Reached only when the camera request succeeded or the profile was absent or blank.
  HttpResponse answer = co_await client.post(drone_url(address, web_port, "/setlocals"), setlocals_body(merged));
  if (!is_success_status(answer.status)) throw Error(http_status_text(answer.status));
}

}  // namespace vuvi
