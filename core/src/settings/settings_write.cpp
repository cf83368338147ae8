/*
 * Brings a drone's settings in line with a given map through a chain of awaited requests.
 * write_drone_values filters and validates the map, reads the drone's current values, lays the
 * given ones over them, requests the camera path and then posts the remaining entries as lines.
 * Each stage throws on failure, which keeps the later stages from running. The helpers hold no
 * state, and camera.profile is the one key that travels in a URL instead of the posted body.
 */
#include "settings/settings_write.hpp"

#include <cstdio>
#include <optional>

#include "net/drone_url.hpp"
#include "net/percent_encoding.hpp"
#include "net/http_client.hpp"
#include "net/http_status_text.hpp"
#include "net/url.hpp"
#include "runtime/text.hpp"
#include "settings/held_keys.hpp"
#include "settings/settings_read.hpp"
#include "vuvi/error.hpp"

namespace vuvi {

namespace {

constexpr std::string_view kCameraProfileKey = "camera.profile";

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

struct ControlCharacter {
  unsigned code;
  std::size_t length;  // in bytes
};

// The control character that begins at `i`: C0 controls and DEL, or a C1
// control (U+0080 to U+009F, two bytes in UTF-8).
std::optional<ControlCharacter> control_at(std::string_view text, std::size_t i) {
  auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x20 || byte == 0x7F) return ControlCharacter{byte, 1};
  // The lead byte 0xC2 covers U+0080 to U+00BF, and there the second byte equals the code point:
  // C2 85 gives code 0x85 and length 2, while C2 A0, the no-break space, is no control. A lone C2
  // at the end of the text fails the size test and counts as ordinary.
  if (byte == 0xC2 && i + 1 < text.size()) {
    auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return ControlCharacter{next, 2};
  }
  return std::nullopt;
}

// Stepping by single bytes is enough: UTF-8 continuation bytes lie in 0x80 to 0xBF, so none is
// mistaken for a C0 control, DEL or the lead byte 0xC2.
bool has_control_character(std::string_view text, bool allow_tab) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto control = control_at(text, i);
    if (control && !(allow_tab && control->code == '\t')) return true;
  }
  return false;
}

// In double quotes, control characters written as escapes so that they show
// and a NUL does not end the error text.
std::string in_quotes(std::string_view text) {
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto control = control_at(text, i);
    if (!control) {
      // Escaping the backslash too keeps a key that holds a backslash and an "n" distinct from one
      // that holds a real line break.
      if (text[i] == '"' || text[i] == '\\') quoted += '\\';
      quoted += text[i];
    } else if (control->code == '\t') {
      quoted += "\\t";
    } else if (control->code == '\n') {
      quoted += "\\n";
    } else if (control->code == '\r') {
      quoted += "\\r";
    } else {
      // The code is at most 0x9F, so the escape is six characters and a NUL, which fits in eight
      // bytes.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", control->code);
      quoted += escape;
    }
    // The loop's own ++i passes one byte; this passes the second byte of a C1 control, which would
    // otherwise land in the text as a stray continuation byte.
    if (control) i += control->length - 1;
  }
  return quoted + "\"";
}

}  // namespace

SettingsMap merge_settings(SettingsMap current, const SettingsMap& given) {
  // Overwriting is what lets the given side win: {a=1, b=2} with {b=3, c=4} over it becomes {a=1,
  // b=3, c=4}.
  for (const auto& [key, value] : given) current.insert_or_assign(key, value);
  return current;
}

std::string camera_profile_segment(std::string_view profile) {
  // White space goes before the slashes and is not trimmed again: " /front/ " becomes "front", but
  // "/ a /" keeps the spaces around the "a". A slash between other characters is left for the
  // encoder.
  std::string_view name = trim_unicode_space(profile);
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  if (name.empty()) throw Error("empty camera profile");
  if (name == "." || name == "..") return {};
  return percent_encode(name, PercentEncodeSet::path_segment);
}

void check_postable(const SettingsMap& given) {
  for (const auto& [key, value] : given) {
    if (key.empty()) throw Error("the setting key \"\" is empty");
    if (key.find('=') != std::string::npos) throw Error("the setting key " + in_quotes(key) + " holds \"=\"");
    // has_control_character would catch a line break as well; testing it first gives the more
    // exact message.
    if (has_line_break(key)) throw Error("the setting key " + in_quotes(key) + " holds a line break");
    if (has_control_character(key, false)) {
      throw Error("the setting key " + in_quotes(key) + " holds a control character");
    }
    // front() needs a non-empty key, which the first test in this loop ensures.
    if (key.front() == '#') throw Error("the setting key " + in_quotes(key) + " begins with \"#\"");
    if (trim_unicode_space(key).size() != key.size()) {
      throw Error("the setting key " + in_quotes(key) + " begins or ends with white space");
    }
    // Also the camera profile, which travels in the URL: a drone reads neither
    // a line nor a path with control characters in it safely.
    if (has_line_break(value)) throw Error("the value of " + in_quotes(key) + " holds a line break");
    if (has_control_character(value, true)) {
      throw Error("the value of " + in_quotes(key) + " holds a control character");
    }
  }
}

// Keys and values are written unescaped, so the given entries must have passed check_postable
// first. A value may hold "=": b with the value x=y becomes the line b=x=y.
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

asio::awaitable<void> write_drone_values(DroneAddress drone, SettingsMap given) {
  // Filtering comes before the empty test, so a map of held keys alone is refused just like an
  // empty one.
  std::erase_if(given, [](const auto& entry) { return is_held_key(entry.first); });
  if (given.empty()) throw Error("the configuration has no shareable settings");
  check_postable(given);

  DroneValues current = co_await read_drone_values(drone);
  // The merged map also carries the drone's own camera.profile, so a write that names no camera
  // requests the current one again.
  SettingsMap merged = merge_settings(std::move(current.values), given);
  HttpClient& client = HttpClient::shared();

  // The camera comes first: a camera failure stops the write before any value is sent.
  if (auto camera = merged.find(std::string(kCameraProfileKey));
      camera != merged.end() && !trim_unicode_space(camera->second).empty()) {
    std::string url = drone_url(drone, DroneService::web, "/setcamid");
    // The parsed form only proves that the URL is valid; the segment is appended to the text.
    auto parsed = Url::parse(url);
    if (!parsed) throw Error("invalid URL: " + url);
    std::string segment = camera_profile_segment(camera->second);
    if (!segment.empty()) url += "/" + segment;
    HttpResponse answer = co_await client.get(url, std::nullopt, kSettingsWriteAnswerBodyLimit);
    if (!is_success_status(answer.status)) throw Error("camera profile: " + http_status_text(answer.status));
  }

  // Nothing is rolled back: when this post fails, a camera request made above has already been
  // accepted.
  HttpResponse answer = co_await client.post(drone_url(drone, DroneService::web, "/setlocals"), setlocals_body(merged),
                                             std::nullopt, kSettingsWriteAnswerBodyLimit);
  if (!is_success_status(answer.status)) throw Error(http_status_text(answer.status));
}

}  // namespace vuvi
