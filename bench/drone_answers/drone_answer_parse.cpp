// Reads every drone answer at its body bound, shaped the way that costs its
// reader most (a wide object, a long list of objects, a listing of distinct
// networks, ...), and prints how long one read takes: the median of many
// reads, per answer and per kilobyte. One JSON line per answer and shape.
//
//   drone_answer_parse [--reads N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/identity_key.hpp"
#include "discovery/identity_probe.hpp"
#include "discovery/ifconfig_listing.hpp"
#include "install/install_devices.hpp"
#include "install/install_progress.hpp"
#include "modules/module_probe.hpp"
#include "net/camera_choice.hpp"
#include "net/password_page.hpp"
#include "ops/drone_op.hpp"
#include "ops/pub_status.hpp"
#include "ops/sd_lock.hpp"
#include "runtime/text.hpp"
#include "settings/locals_text.hpp"
#include "settings/settings_read.hpp"
#include "settings/settings_schema.hpp"
#include "telemetry/password_state.hpp"
#include "telemetry/telemetry.hpp"
#include "vuvi/error.hpp"

namespace {

using namespace vuvi;
using Clock = std::chrono::steady_clock;

// Repeats `piece(i)` (joined by `separator`) inside `open`...`close` while the
// whole stays within `limit` bytes.
std::string fill(std::size_t limit, std::string_view open, std::string_view close, std::string_view separator,
                 const std::function<std::string(std::size_t)>& piece) {
  std::string text(open);
  for (std::size_t i = 0;; ++i) {
    std::string next = (i ? std::string(separator) : std::string()) + piece(i);
    // Counting `close` here keeps room for it. With limit 10 a wide object stops at {"0":0}, 7
    // bytes, because ,"1":0 would make it 13. This is the loop's only exit, so `piece` must not
    // return empty text when the separator is empty too.
    if (text.size() + next.size() + close.size() > limit) break;
    text += next;
  }
  return text + std::string(close);
}

// The index is the key, so no two members share a name and a reader cannot fold them together.
std::string wide_object(std::size_t limit) {
  return fill(limit, "{", "}", ",", [](std::size_t i) { return "\"" + std::to_string(i) + "\":0"; });
}
// After the first, each object costs three bytes with its comma, which packs many of them under
// the bound.
std::string list_of_objects(std::size_t limit) {
  return fill(limit, "{\"a\":[", "]}", ",", [](std::size_t) { return std::string("{}"); });
}
// One setting takes up the whole body. The three closing braces end the variants, the setting and
// the outer object, so `close` must change along with `open`.
std::string wide_variants(std::size_t limit) {
  return fill(limit, "{\"camera.profile\":{\"label\":\"Profile\",\"variants\":{", "}}}", ",",
              [](std::size_t i) { return "\"v" + std::to_string(i) + "\":\"Choice " + std::to_string(i) + "\""; });
}
std::string form_entries(std::size_t limit) {
  return fill(limit, "{", "}", ",", [](std::size_t i) {
    // Twenty settings share a section, while the setting number runs on across sections, so keys
    // stay distinct: i = 45 gives section2.setting45.
    std::string key = "section" + std::to_string(i / 20) + ".setting" + std::to_string(i);
    return "\"" + key + "\":{\"reference\":\"section\",\"label\":\"Setting " + std::to_string(i) +
           "\",\"description\":\"What it does\",\"value_type\":\"int\",\"value\":" + std::to_string(i) +
           ",\"variants\":{\"0\":\"Off\",\"1\":\"On\",\"2\":\"Auto\"},\"columns\":2}";
  });
}
std::string device_list(std::size_t limit) {
  return fill(limit, "[", "]", ",", [](std::size_t i) {
    char mac[32];
    // The three low bytes of i become the last three octets, so i = 258 gives 02:00:00:00:01:02.
    // The masks hold each octet to two digits, so the quoted text is 19 characters and fits the
    // buffer.
    std::snprintf(mac, sizeof mac, "\"02:00:00:%02zx:%02zx:%02zx\"", (i >> 16) & 255, (i >> 8) & 255, i & 255);
    return std::string(mac);
  });
}
std::string telemetry_lists(std::size_t limit) {
  // The build and voltage members appear once, ahead of the list, so only the number of errors
  // grows with the limit.
  const std::string open = "{\"build\":\"Mar 13 2025 10:22:01 stable build\",\"battery_voltage\":15.9,\"errors\":[";
  return fill(limit, open, "]}", ",", [](std::size_t i) { return "\"Error " + std::to_string(i) + ": battery low\""; });
}
std::string listing(std::size_t limit) {
  return fill(limit, "", "", "", [](std::size_t i) {
    unsigned a = 4u * static_cast<unsigned>(i);
    return "tun" + std::to_string(i) + ": flags=4305<UP,POINTOPOINT,RUNNING>  mtu 1500\n        inet 10." +
           std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) + "." +
           std::to_string((a & 255) + 1) + "  netmask 255.255.255.252\n";
  });
}
// Each piece ends its own line, so no separator is needed and the body stops after a whole line.
std::string locals_lines(std::size_t limit) {
  return fill(limit, "", "", "", [](std::size_t i) {
    const std::string key = "section" + std::to_string(i / 20) + ".setting" + std::to_string(i);
    return key + "=\"value " + std::to_string(i) + "\"\n";
  });
}
// Adds whole units only, so the text may end short of the limit: 16 characters into 40 bytes gives
// 32. `unit` must not be empty, or the loop would not end.
std::string repeated(std::size_t limit, std::string_view unit) {
  std::string text;
  while (text.size() + unit.size() <= limit) text += unit;
  return text;
}

// One row of the benchmark: a ready-made body and the function to time on it. The row owns the
// body, and `read` gets a view of it for the length of the call.
struct Answer {
  std::string request;  // what is asked, as the table names it
  std::size_t limit;    // its body bound
  std::string shape;
  std::string body;
  std::function<void(std::string_view)> read;  // what the core does with the body
};

template <typename T>
void keep(const T& value) {
  // The empty assembly takes the value's address and claims to touch memory, so the compiler must
  // treat the result as used and cannot drop the read that made it.
  asm volatile("" : : "r"(&value) : "memory");
}

// Gives readers with different result types one signature, so they fit in one table. `f` must
// return a value, since `keep` takes a reference to it.
template <typename F>
std::function<void(std::string_view)> reader(F f) {
  return [f](std::string_view body) {
    try {
      // The result is a temporary that dies at the end of this statement, so freeing it is part of
      // the measured time, as is throwing and catching an Error when the body is refused.
      keep(f(body));
    } catch (const Error&) {
      // A refused form is read all the same.
    }
  };
}

// Builds every body before the first read is timed, so making them does not show in the figures.
// The order of the rows is the order of the output.
std::vector<Answer> answers() {
  auto telemetry = reader([](std::string_view b) { return read_telemetry_body(b); });
  // For readers that take text rather than bytes: the decoding happens inside the timed call and
  // counts towards the read.
  auto text_of = [](auto f) { return reader([f](std::string_view b) { return f(decode_utf8_lossy(b)); }); };
  // Both readers run over the same decoded text, so a /camstate figure is the cost of the two
  // together.
  auto camstate =
      text_of([](const std::string& t) { return std::make_pair(parse_camera_choice(t), lock_state_from_camstate(t)); });
  // Each row passes the same limit to its body builder as it reports. The /progress body is built
  // one byte short to leave room for the closing percent sign.
  return {
      {"/hkey", kIdentityBodyLimit, "hexadecimal digits", repeated(kIdentityBodyLimit, "0123456789abcdef"),
       reader([](std::string_view b) { return identity_key_from_body(b); })},
      {"/ifconfig", kIfconfigBodyLimit, "distinct /30 networks", listing(kIfconfigBodyLimit),
       reader([](std::string_view b) { return read_ifconfig(decode_utf8_lossy(b)); })},
      {"/cpujson", kTelemetryBodyLimit, "wide object", wide_object(kTelemetryBodyLimit), telemetry},
      {"/cpujson", kTelemetryBodyLimit, "long error list", telemetry_lists(kTelemetryBodyLimit), telemetry},
      {"/localrev", kPasswordStateBodyLimit, "wide object", wide_object(kPasswordStateBodyLimit),
       reader([](std::string_view b) { return password_set_from(b); })},
      {"/locals", kLocalsBodyLimit, "distinct keys", locals_lines(kLocalsBodyLimit),
       text_of([](const std::string& t) { return parse_locals_text(t); })},
      {"/camstate", kCameraStateBodyLimit, "wide object", wide_object(kCameraStateBodyLimit),
       camstate},
      {"/camstate", kCameraStateBodyLimit, "list of objects", list_of_objects(kCameraStateBodyLimit),
       camstate},
      {"/localsettings", kSettingsFormBodyLimit, "wide object", wide_object(kSettingsFormBodyLimit),
       text_of([](const std::string& t) { return parse_settings_schema(t); })},
      {"/localsettings", kSettingsFormBodyLimit, "entries with choices", form_entries(kSettingsFormBodyLimit),
       text_of([](const std::string& t) { return parse_settings_schema(t); })},
      {"/localsettings", kSettingsFormBodyLimit, "one entry, wide variants", wide_variants(kSettingsFormBodyLimit),
       text_of([](const std::string& t) { return parse_settings_schema(t); })},
      {"/getlock", kLockFlagBodyLimit, "white space", repeated(kLockFlagBodyLimit, " ") ,
       text_of([](const std::string& t) { return lock_flag_from_getlock(t); })},
      {"/pubaddr/status", kPubStatusBodyLimit, "wide object", wide_object(kPubStatusBodyLimit),
       reader([](std::string_view b) { return pub_status_from_body(b); })},
      {"/devices", kDevicesBodyLimit, "device list", device_list(kDevicesBodyLimit),
       reader([](std::string_view b) { return device_list_from_body(b); })},
      {"/devices", kDevicesBodyLimit, "wide object", wide_object(kDevicesBodyLimit),
       reader([](std::string_view b) { return device_list_from_body(b); })},
      {"/progress", kProgressBodyLimit, "digits before a %", repeated(kProgressBodyLimit - 1, "9") + "%",
       text_of([](const std::string& t) { return classify_progress(t); })},
      {"/api/state", kModuleStateBodyLimit, "wide object", wide_object(kModuleStateBodyLimit),
       reader([](std::string_view b) { return is_module_state(b); })},
      {"operation answers", kOpAnswerBodyLimit, "white space before a page", repeated(kOpAnswerBodyLimit, " "),
       text_of([](const std::string& t) { return is_password_page(t); })},
  };
}

// Sorts its own copy, leaving the caller's order alone. The list must not be empty; an even count
// gives the upper of the two middle values, so 50 reads give the 26th smallest.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int reads = 50;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A --reads with no number after it falls through to the usage text and status 2.
    if (arg == "--reads" && i + 1 < argc) {
      // atoi gives 0 for text that does not start with a number, which the range check below
      // refuses.
      reads = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: drone_answer_parse [--reads N]\n");
      return 2;
    }
  }
  // The lower bound also guarantees `median` and max_element at least one value.
  if (reads < 1 || reads > 10000) {
    std::fprintf(stderr, "drone_answer_parse: --reads must be 1 to 10000\n");
    return 2;
  }
  for (const Answer& a : answers()) {
    a.read(a.body);  // warm up
    std::vector<double> us;
    for (int r = 0; r < reads; ++r) {
      auto started = Clock::now();
      a.read(a.body);
      // The clock is read while the argument is being worked out, before push_back runs, so growth
      // of the vector stays outside the measured time.
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    }
    double per_read = median(us);
    // Divides by the body's real size, not its limit, since a body may end short of it: 300 us for
    // 2048 bytes is 150 us per kilobyte.
    double per_kb = per_read / (static_cast<double>(a.body.size()) / 1024.0);
    // The names go out without JSON escaping, so a request or shape in the table must hold no
    // quote or backslash. A percent sign is harmless there, because the names are arguments and
    // not part of the format.
    std::printf("{\"request\":\"%s\",\"limit\":%zu,\"shape\":\"%s\",\"bytes\":%zu,\"median_us\":%.1f,"
                "\"max_us\":%.1f,\"us_per_kb\":%.2f}\n",
                a.request.c_str(), a.limit, a.shape.c_str(), a.body.size(), per_read,
                *std::max_element(us.begin(), us.end()), per_kb);
  }
  return 0;
}
