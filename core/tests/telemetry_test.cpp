/*
 * Checks how a drone's replies become one status record, from single functions up to real HTTP. A
 * /cpujson body is judged as login page, silent drone, document or invalid; a document is decoded
 * strictly and its readings are mapped to the record's members, while a /localrev body tells
 * whether a password is set. The early tests feed text straight to these steps from tables. The
 * later ones let poll_drone fetch both documents from loopback servers, and some go through the
 * command table with JSON arguments. Whole records are compared as JSON text, so member order and
 * number form count too.
 */
#include "telemetry/telemetry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "loopback_server.hpp"
#include "run_sync.hpp"
#include "telemetry/build_label.hpp"
#include "telemetry/cpu_json.hpp"
#include "telemetry/password_state.hpp"
#include "vuvi/command_table.hpp"

namespace vuvi {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::reply_with;
using test::run_sync;
using test::ScriptedReply;
using Then = ScriptedReply::Then;
using Kind = TelemetryBody::Kind;

// ---- the strict telemetry decoder ----

TEST(CpuJsonDecoder, AcceptsOnlyWellTypedObjects) {
  // A decoder that called itself for each bracket could run out of stack on 100000 levels. Here
  // the nesting sits under an unknown member, which has to be skipped whole; the last row leaves
  // the brackets open, which must be refused without a crash.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    std::string name, text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"empty object with space", "{ }", true},
      {"trailing white space", "{\"build\":\"a\"} \n\t", true},
      {"null scalar is not given", R"({"cpu_usage":null,"build":null,"locked":null})", true},
      {"unknown members skipped whatever they hold", R"({"x":{"build":5,"y":[1,{"z":null}]},"w":"v"})", true},
      {"unknown member repeated", R"({"x":1,"x":2})", true},
      {"deep nesting in an unknown member", "{\"x\":" + deep + "}", true},
      {"integer beyond 64 bits widens", R"({"cpu_usage":123456789012345678901234567890})", true},
      {"empty lists", R"({"errors":[],"warnings":[],"notes":[]})", true},
      {"nothing", "", false},
      {"array", "[]", false},
      {"string", "\"x\"", false},
      {"null document", "null", false},
      {"trailing text", "{} x", false},
      {"two documents", "{}{}", false},
      {"known member repeated", R"({"build":"a","build":"b"})", false},
      {"repeated through an escape", R"({"locked":true,"lock\u0065d":false})", false},
      {"string for a number", R"({"cpu_usage":"12"})", false},
      {"number for a boolean", R"({"gps_present":1})", false},
      {"number for a string", R"({"build":5})", false},
      {"boolean for a string", R"({"camera_id":true})", false},
      {"array for a number", R"({"cpu_usage":[1]})", false},
      {"object for a number", R"({"cpu_usage":{}})", false},
      {"null list", R"({"errors":null})", false},
      {"string for a list", R"({"errors":"a"})", false},
      {"number in a list", R"({"warnings":[1]})", false},
      {"null in a list", R"({"notes":[null]})", false},
      {"nested list", R"({"errors":[["a"]]})", false},
      {"object in a list", R"({"errors":[{}]})", false},
      {"number beyond a double", R"({"cpu_temp":1e400})", false},
      {"number beyond a double, even unknown", R"({"w":-1e400})", false},
      {"NaN", R"({"cpu_temp":NaN})", false},
      {"single quotes", "{'build':'a'}", false},
      {"trailing comma", R"({"build":"a",})", false},
      {"comment", R"({"build":"a"}/**/)", false},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"lone surrogate", R"({"build":"\ud800"})", false},
      {"unterminated deep nesting", "{\"x\":" + std::string(100000, '['), false},
  };
  for (const auto& c : cases) {
    // Only acceptance is checked here, by whether a document came back at all.
    EXPECT_EQ(decode_cpu_json(c.text).has_value(), c.valid) << c.name;
  }
}

TEST(CpuJsonDecoder, ReadsNumbersAsDoubles) {
  // 18446744073709551615 is 2^64 - 1, which a double cannot hold exactly. This text and the
  // literal it is compared with both round to 2^64, so they are equal; going through a signed
  // 64-bit integer would not give that value.
  auto doc = decode_cpu_json(R"({"cpu_usage":42,"cpu_temp":-0.5,"yaw":18446744073709551615,"camera_width":1280})");
  // Stops the test when decoding fails, because the lines below dereference doc.
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->cpu_usage, 42.0);
  EXPECT_EQ(doc->cpu_temp, -0.5);
  EXPECT_EQ(doc->yaw, 18446744073709551615.0);
  EXPECT_EQ(doc->camera_width, 1280.0);
  // A member that was not sent stays empty instead of becoming 0, which keeps "no reading" apart
  // from a reading of zero.
  EXPECT_FALSE(doc->roll);
}

// ---- judging a /cpujson body ----

TEST(TelemetryBody, LoginPageEmptyDocumentOrJson) {
  struct Case {
    std::string name, body;
    Kind kind;
  };
  // Leading white space is skipped first, Unicode spaces such as U+00A0 and U+3000 included, and
  // HTML after it means a login page. Not reporting needs {} up to the very end of the body, so a
  // trailing newline or a space between the braces makes an ordinary, empty document. Other text
  // has to pass the strict decoder: one wrong member type makes the whole body invalid, not just
  // that member.
  const std::vector<Case> cases = {
      {"login page", "<html><form>password</form></html>", Kind::password_page},
      {"login page after white space", " \r\n\t<!DOCTYPE html>", Kind::password_page},
      {"login page after a no-break space", "\u00A0\u3000<html>", Kind::password_page},
      {"exactly {}", "{}", Kind::not_reporting},
      {"{} after white space", "  \n{}", Kind::not_reporting},
      {"{} then a newline", "{}\n", Kind::document},
      {"{ }", "{ }", Kind::document},
      {"a document", R"({"cpu_usage":3})", Kind::document},
      {"empty body", "", Kind::invalid},
      {"only white space", " \n", Kind::invalid},
      {"plain text", "Service Unavailable", Kind::invalid},
      {"invalid byte before {}", "\xFF{}", Kind::invalid},
      {"wrong member type", R"({"cpu_usage":true})", Kind::invalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_telemetry_body(c.body).kind, c.kind) << c.name;
  }
  // Invalid UTF-8 inside a string is replaced, not refused.
  EXPECT_EQ(read_telemetry_body("{\"build\":\"v\xFF\"}").document.build, "v\uFFFD");
}

// ---- the status record ----

Json record_of(const std::string& body, std::optional<bool> password_set = std::nullopt) {
  // Goes from body text to record: a silent drone gets its record from the password state alone,
  // another body from its decoded document.
  TelemetryBody read = read_telemetry_body(body);
  if (read.kind == Kind::not_reporting) return to_json(status_not_reporting(password_set));
  // EXPECT and not ASSERT, because gtest's fatal checks return without a value, which a function
  // returning Json cannot do. After a failure the conversion still runs on the document as it was
  // left.
  EXPECT_EQ(read.kind, Kind::document) << body;
  return to_json(status_from_telemetry(read.document, password_set));
}

TEST(DroneStatusRecord, FullDocumentInInterfaceOrder) {
  // Readings that compete for one member differ, so the result shows which was used: lidar 3.25
  // against barometer 12.5 for altitude_m, GPS 50.4501 against vision 50.1 for lat, cpu_temp 48
  // against fc_temperature 40 for temp_c. Some readings, such as gps_alt and compass, have no
  // member in the record.
  const std::string body = R"({"build":"Mar 13 2025 10:22:01 stable build","cpu_usage":12.5,"cpu_temp":48,
    "fc_temperature":40,"free_space_gb":11.25,"free_memory_mb":512,"battery_voltage":15.9,"battery_percent":76,
    "battery_current":-2.25,"gps_present":true,"gps_lat":50.4501,"gps_lon":30.5234,"gps_alt":180,"vis_lat":50.1,
    "vis_lon":30.2,"baro_height":12.5,"lidar_height":3.25,"lidar_active":true,"climb_rate":-0.5,"roll":1.5,
    "pitch":-2,"yaw":271.25,"flight_mode":"LOITER","mavlink_live":true,"compass":true,"locked":false,
    "camera_valid":true,"camera_id":"cam-2","camera_fov":90,"camera_fps":30,"camera_width":1280,
    "camera_height":720,"errors":["e1"],"warnings":[],"notes":["n1","n2"]})";
  // Pins names, order and number form at once: 48 is read as a double but has to be written
  // without a fraction. Adding or moving a member breaks this text and the blank one in the next
  // test.
  EXPECT_EQ(to_json_text(record_of(body, true)),
            R"({"kind":"ok","reporting":true,"build":"Mar 13 2025 10:22:01 stable build","build_tag":"stable build",)"
            R"("pack_attached":true,"battery_pct":76,"battery_v":15.9,"current_a":-2.25,"cpu_pct":12.5,"temp_c":48,)"
            R"("free_gb":11.25,"altitude_m":3.25,"climb_ms":-0.5,"roll_deg":1.5,"pitch_deg":-2,"heading_deg":271.25,)"
            R"("flight_mode":"LOITER","build_date":"2025-03-13","mavlink":true,"sd_locked":false,"password_set":true,)"
            R"("camera":true,"camera_streaming":true,"camera_id":"cam-2","lat":50.4501,"lng":30.5234,"predicted":false,)"
            R"("errors":["e1"],"warnings":[],"notes":["n1","n2"]})");
}

TEST(DroneStatusRecord, EmptyDocumentsAndOtherKinds) {
  // The common tail of the first three records below. Without readings, mavlink, camera,
  // camera_streaming and predicted fall to false and the lists stay empty lists, while the
  // measured values are null. password_set is false only because the calls pass false.
  const std::string blank =
      R"("build":null,"build_tag":null,"pack_attached":null,"battery_pct":null,"battery_v":null,"current_a":null,)"
      R"("cpu_pct":null,"temp_c":null,"free_gb":null,"altitude_m":null,"climb_ms":null,"roll_deg":null,)"
      R"("pitch_deg":null,"heading_deg":null,"flight_mode":null,"build_date":null,"mavlink":false,"sd_locked":null,)"
      R"("password_set":false,"camera":false,"camera_streaming":false,"camera_id":null,"lat":null,"lng":null,)"
      R"("predicted":false,"errors":[],"warnings":[],"notes":[]})";
  // The three bodies differ in reporting alone: {} is the silent drone, while the same empty
  // object with a space or a newline counts as a document.
  EXPECT_EQ(to_json_text(record_of("{}", false)), R"({"kind":"ok","reporting":false,)" + blank);
  EXPECT_EQ(to_json_text(record_of("{ }", false)), R"({"kind":"ok","reporting":true,)" + blank);
  EXPECT_EQ(to_json_text(record_of("{}\n", false)), R"({"kind":"ok","reporting":true,)" + blank);
  // These kinds carry no other member, so a reader has to look at kind before it reads anything
  // else.
  EXPECT_EQ(to_json_text(to_json(DroneNeedsPassword{})), R"({"kind":"needs_password"})");
  EXPECT_EQ(to_json_text(to_json(DroneUnreachable{})), R"({"kind":"unreachable"})");
}

TEST(DroneStatusRecord, DerivedMembers) {
  struct Case {
    std::string name, body, expected;  // expected: the members this row is about
  };
  // A voltage decides about the pack first and has to be above 1 V, so 1.0 still means no pack.
  // Without a voltage, a percentage above zero is enough. With no pack the other battery readings
  // become null, even a sent 80 percent; with no battery reading at all, pack_attached itself is
  // null. For altitude, an active lidar without a reading gives null and not the barometer's 100.
  // A camera streams only when it is valid and has both a width and a height.
  const std::vector<Case> cases = {
      // Battery
      {"pack under one volt", R"({"battery_voltage":0.5,"battery_percent":80,"battery_current":2})",
       R"({"pack_attached":false,"battery_pct":null,"battery_v":null,"current_a":null})"},
      {"exactly one volt", R"({"battery_voltage":1.0,"battery_percent":80})",
       R"({"pack_attached":false,"battery_pct":null,"battery_v":null})"},
      {"pack with voltage", R"({"battery_voltage":15.9,"battery_percent":80,"battery_current":3.5})",
       R"({"pack_attached":true,"battery_pct":80,"battery_v":15.9,"current_a":3.5})"},
      {"voltage alone", R"({"battery_voltage":15.9})",
       R"({"pack_attached":true,"battery_pct":null,"battery_v":15.9,"current_a":null})"},
      {"percent without voltage", R"({"battery_percent":80,"battery_current":2})",
       R"({"pack_attached":true,"battery_pct":80,"battery_v":null,"current_a":2})"},
      {"zero percent without voltage", R"({"battery_percent":0,"battery_current":2})",
       R"({"pack_attached":false,"battery_pct":null,"battery_v":null,"current_a":null})"},
      {"current alone", R"({"battery_current":2})", R"({"pack_attached":false,"current_a":null})"},
      {"no battery readings", R"({"cpu_usage":1})", R"({"pack_attached":null,"battery_pct":null})"},
      // Position
      {"GPS fix", R"({"gps_present":true,"gps_lat":50.45,"gps_lon":30.52,"vis_lat":50.1,"vis_lon":30.2})",
       R"({"lat":50.45,"lng":30.52,"predicted":false})"},
      {"southern and western GPS fix", R"({"gps_present":true,"gps_lat":-33.9,"gps_lon":-70.6})",
       R"({"lat":-33.9,"lng":-70.6,"predicted":false})"},
      {"GPS near zero falls back to vision",
       R"({"gps_present":true,"gps_lat":0.00005,"gps_lon":30.5,"vis_lat":50.1,"vis_lon":30.2})",
       R"({"lat":50.1,"lng":30.2,"predicted":true})"},
      {"GPS without gps_present uses vision", R"({"gps_lat":50.45,"gps_lon":30.52,"vis_lat":50.1,"vis_lon":30.2})",
       R"({"lat":50.1,"lng":30.2,"predicted":true})"},
      {"GPS without gps_present and no vision", R"({"gps_lat":50.45,"gps_lon":30.52})",
       R"({"lat":null,"lng":null,"predicted":false})"},
      {"gps_present false", R"({"gps_present":false,"gps_lat":50.45,"gps_lon":30.52})",
       R"({"lat":null,"lng":null,"predicted":false})"},
      {"exactly 0.0001 counts as absent",
       R"({"gps_present":true,"gps_lat":0.0001,"gps_lon":30.5,"vis_lat":50.1,"vis_lon":0.0001})",
       R"({"lat":null,"lng":null,"predicted":false})"},
      {"vision with one coordinate", R"({"vis_lat":50.1})", R"({"lat":null,"lng":null,"predicted":false})"},
      // Altitude
      {"lidar when active", R"({"lidar_active":true,"lidar_height":2.5,"baro_height":100})", R"({"altitude_m":2.5})"},
      {"active lidar without a reading", R"({"lidar_active":true,"baro_height":100})", R"({"altitude_m":null})"},
      {"barometer otherwise", R"({"lidar_active":false,"lidar_height":2.5,"baro_height":100})",
       R"({"altitude_m":100})"},
      // Camera
      {"camera without width", R"({"camera_valid":true,"camera_width":0,"camera_height":720})",
       R"({"camera":true,"camera_streaming":false})"},
      {"camera without height", R"({"camera_valid":true,"camera_width":1280})",
       R"({"camera":true,"camera_streaming":false})"},
      {"streaming camera", R"({"camera_valid":true,"camera_width":1280,"camera_height":720})",
       R"({"camera":true,"camera_streaming":true})"},
      {"invalid camera with a picture size", R"({"camera_valid":false,"camera_width":1280,"camera_height":720})",
       R"({"camera":false,"camera_streaming":false})"},
      {"blank camera id", R"({"camera_id":" \t"})", R"({"camera_id":null})"},
      {"camera id kept as received", R"({"camera_id":" cam0 "})", R"({"camera_id":" cam0 "})"},
      // Flags and pass-through
      {"mavlink false", R"({"mavlink_live":false,"locked":true})", R"({"mavlink":false,"sd_locked":true})"},
      {"mavlink and lock absent", R"({"cpu_usage":1})", R"({"mavlink":false,"sd_locked":null})"},
      {"build untrimmed, tag trimmed", R"({"build":" v1 [RC-7] "})",
       R"({"build":" v1 [RC-7] ","build_tag":"RC-7","build_date":null})"},
      {"lists pass through", R"({"errors":["a","b"],"notes":[""]})", R"({"errors":["a","b"],"warnings":[],"notes":[""]})"},
      {"null scalars", R"({"cpu_usage":null,"flight_mode":null,"locked":null})",
       R"({"cpu_pct":null,"flight_mode":null,"sd_locked":null})"},
  };
  for (const auto& c : cases) {
    Json record = record_of(c.body);
    Json expected = Json::parse(c.expected);
    // Just the members a row names are compared; the full records above cover the rest. The
    // comparison is by text again, so a reading decoded as a double has to come out as 80, the way
    // the row writes it.
    for (const auto& [member, value] : expected.items()) {
      EXPECT_EQ(to_json_text(record[member]), to_json_text(value)) << c.name << ": " << member;
    }
  }
}

// build_date turns a leading month, day and year into ISO form and pads the day, so "+7" becomes
// 07. It checks ranges but not the calendar: Feb 31 gives 2025-02-31, while days 0 and 32 and
// years 1999 and 2101 give none. The month has to be the three-letter form with a capital.
// build_tag is laxer there: "mar 13 2025 10:22:01 x" has the tag x but no date.
TEST(BuildLabel, TagAndDate) {
  struct Case {
    std::string build;
    std::optional<std::string> tag, date;
  };
  const std::optional<std::string> none;
  // The tag is taken from the last bracket pair, else from what follows a leading date and time,
  // else from the whole text. It is trimmed, and runs of white space inside become one space. A
  // time needs its colon: "1022" is none, so that row keeps the whole text as its tag. Empty
  // brackets, or a date followed only by a dash, leave no tag at all.
  const std::vector<Case> cases = {
      {"flight 2.1 [RC-7]", "RC-7", none},
      {"Mar 13 2025 10:22:01 stable build", "stable build", "2025-03-13"},
      {"2025-03-13 - nightly", "nightly", "2025-03-13"},
      {"2025-03-13", "2025-03-13", "2025-03-13"},
      {"Feb 31 2025", "Feb 31 2025", "2025-02-31"},
      {"Mar 13 1999", "Mar 13 1999", none},
      {"[ ]", none, none},
      {"mar 13 2025 10:22:01 x", "x", none},
      {"  Mar  13\t2025   10:22:01   stable \n  build  ", "stable build", "2025-03-13"},
      {"Mar\u00A013\u00A02025\u00A010:22:01\u00A0x", "x", "2025-03-13"},
      {"a [x] b [ y ]", "y", none},
      {"] reversed [", "] reversed [", none},
      {"Mar 13 2025 10:22:01", "Mar 13 2025 10:22:01", "2025-03-13"},
      {"Mar +7 +2025 10:22 x", "x", "2025-03-07"},
      {"Mar 256 2025 10:22 x", "Mar 256 2025 10:22 x", none},
      {"Mar 13 70000 10:22 x", "Mar 13 70000 10:22 x", none},
      {"Mar 13 2025 1022 x", "Mar 13 2025 1022 x", "2025-03-13"},
      {"Mar 13 2100", "Mar 13 2100", "2100-03-13"},
      {"Mar 13 2101", "Mar 13 2101", none},
      {"Mar 0 2025", "Mar 0 2025", none},
      {"Mar 32 2025", "Mar 32 2025", none},
      {"Mar 13 -2025", "Mar 13 -2025", none},
      {"Mar 13 2025x", "Mar 13 2025x", none},
      {"March 13 2025", "March 13 2025", none},
      {"2025-03-13-rc1", "rc1", "2025-03-13"},
      {"2025-03-13 -", none, "2025-03-13"},
      {"2025-3-13 beta", "2025-3-13 beta", none},
      {"", none, none},
      {" \t ", none, none},
  };
  for (const auto& c : cases) {
    // The two functions read the text independently, so a row may have a tag without a date, or a
    // date without a tag.
    EXPECT_EQ(build_tag(c.build), c.tag) << c.build;
    EXPECT_EQ(build_date(c.build), c.date) << c.build;
  }
}

// ---- /localrev ----

TEST(PasswordState, ManageHashDecides) {
  struct Case {
    std::string body;
    std::optional<bool> set;
  };
  // There are three answers. Text that is not valid JSON in UTF-8 gives none, meaning unknown.
  // Valid JSON gives true only when manage at the top level is an object whose hash is a non-empty
  // string; other shapes mean false, not unknown. Repeated members are allowed, unlike known
  // members in decode_cpu_json, and the last one counts on both levels.
  const std::vector<Case> cases = {
      {R"({"manage":{"hash":"5f4dcc3b"}})", true},
      {R"({"manage":{"hash":""}})", false},
      {R"({"other":1})", false},
      {R"({"manage":5})", false},
      {R"({"manage":{"hash":5}})", false},
      {R"({"manage":{"hash":{"x":"y"}}})", false},
      {R"({"manage":{"inner":{"hash":"x"}}})", false},
      {R"({"x":{"manage":{"hash":"x"}}})", false},
      {R"([{"manage":{"hash":"x"}}])", false},
      {R"("text")", false},
      {"null", false},
      {R"({"manage":{"hash":"x"},"manage":{"hash":""}})", false},  // the last one counts
      {R"({"manage":{"hash":""},"manage":{"hash":"x"}})", true},
      {R"({"manage":{"hash":"x","hash":""}})", false},
      {"<html><body>password</body></html>", std::nullopt},
      {"", std::nullopt},
      {R"({"manage":{"hash":"x"}} trailing)", std::nullopt},
      {"{\"manage\":{\"hash\":\"\xFF\"}}", std::nullopt},  // not UTF-8
  };
  for (const auto& c : cases) {
    // Compared as optionals, so unknown and false are different results.
    EXPECT_EQ(password_set_from(c.body), c.set) << c.body;
  }
}

// ---- polling over HTTP ----

const std::string kTelemetry = R"({"cpu_usage":7,"build":"flight 2.1 [RC-7]"})";
const std::string kPasswordSet = R"({"manage":{"hash":"5f4dcc3b"}})";
// Begins with white space, so the polls below also rely on it being skipped before the page is
// recognised.
const std::string kLoginPage = "\n  <html><form action=\"/pass\"></form></html>";

// Drones by name, each a loopback server; unknown names are not answering.
class Drones {
 public:
  // std::map::emplace keeps the existing entry, so a second set of routes under the same name
  // would not take effect.
  void add(const std::string& name, std::map<std::string, ScriptedReply> routes) {
    servers_.emplace(name, std::make_unique<LoopbackServer>(std::move(routes)));
  }
  // at() throws for a name that was never added, so a misspelled name fails here, whereas
  // addresses() takes it for a drone that does not answer.
  const LoopbackServer& operator[](const std::string& name) const { return *servers_.at(name); }
  std::vector<DroneAddress> addresses(const std::vector<std::string>& names) const {
    std::vector<DroneAddress> list;
    // The list keeps the order of the names, which the tests rely on because poll_drone goes
    // through the addresses in that order.
    for (const auto& name : names) {
      auto it = servers_.find(name);
      std::uint16_t port = it == servers_.end() ? dead_ : it->second->port();
      // The middle one of the three ports is the server's; the other two are the closed one, so
      // only the server can supply a document.
      list.push_back(test::loopback_drone({dead_, port, dead_}));
    }
    return list;
  }

 private:
  std::map<std::string, std::unique_ptr<LoopbackServer>> servers_;
  // Picked once when Drones is built and shared by the names without a server. The tests count on
  // nothing listening there while they run.
  std::uint16_t dead_ = test::closed_port();
};

// Blocks until poll_drone has finished and gives the whole answer as text. poll_json below parses
// that text again for tests that look at single members.
std::string poll(const Drones& drones, const std::vector<std::string>& names) {
  return to_json_text(to_json(run_sync(poll_drone(drones.addresses(names)))));
}

Json poll_json(const Drones& drones, std::vector<std::string> addresses) {
  return Json::parse(poll(drones, std::move(addresses)));
}

TEST(PollDrone, TakesTheFirstUsefulAddress) {
  Drones drones;
  drones.add("live", {{"/cpujson", reply_with("200 OK", kTelemetry)}, {"/localrev", reply_with("200 OK", kPasswordSet)}});
  drones.add("error-status", {{"/cpujson", reply_with("503 Service Unavailable", kTelemetry)},
                              {"/localrev", reply_with("500 Internal Server Error", kPasswordSet)}});
  drones.add("locked", {{"/cpujson", reply_with("200 OK", kLoginPage)}, {"/localrev", reply_with("200 OK", kLoginPage)}});
  drones.add("text", {{"/cpujson", reply_with("200 OK", "Service Unavailable")}});
  drones.add("wrong-type", {{"/cpujson", reply_with("200 OK", R"({"cpu_usage":"7"})")}});
  // Announces 100 bytes but sends 15 and closes. Those 15 bytes are a complete JSON object, so the
  // poll has to go by the announced length and not by whether the text parses.
  drones.add("cut", {{"/cpujson", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"cpu_usage\":7}", Then::Close}}});
  drones.add("no-localrev", {{"/cpujson", reply_with("200 OK", kTelemetry)}});
  drones.add("html-localrev", {{"/cpujson", reply_with("200 OK", "{}")}, {"/localrev", reply_with("200 OK", kLoginPage)}});

  EXPECT_EQ(poll(drones, {}), R"({"kind":"unreachable"})");
  // One address for each way to be of no use: no connection, plain text, a wrong member type and a
  // body cut short. When the list runs out, the answer is the same as for an empty list.
  EXPECT_EQ(poll(drones, {"nobody", "text", "wrong-type", "cut"}), R"({"kind":"unreachable"})");

  // The same four in front of a live drone: none of them ends the search, and the fifth supplies
  // the record.
  Json ok = poll_json(drones, {"nobody", "text", "wrong-type", "cut", "live"});
  EXPECT_EQ(ok["kind"], "ok");
  EXPECT_EQ(ok["cpu_pct"], 7);
  EXPECT_EQ(ok["build_tag"], "RC-7");
  EXPECT_EQ(ok["password_set"], true);

  // The HTTP status is not looked at; the body decides.
  Json despite_status = poll_json(drones, {"error-status"});
  EXPECT_EQ(despite_status["kind"], "ok");
  EXPECT_EQ(despite_status["password_set"], true);

  // A 404 or an HTML /localrev leaves the password state unknown, nothing more.
  EXPECT_EQ(poll_json(drones, {"no-localrev"})["password_set"], nullptr);
  // {} makes reporting false, and the login page at /localrev does not turn the answer into
  // needs_password. A login page at /cpujson does, as the next test shows.
  Json silent = poll_json(drones, {"html-localrev"});
  EXPECT_EQ(silent["reporting"], false);
  EXPECT_EQ(silent["password_set"], nullptr);
}

TEST(PollDrone, LoginPageEndsTheSearch) {
  Drones drones;
  drones.add("locked", {{"/cpujson", reply_with("200 OK", kLoginPage)}, {"/localrev", reply_with("200 OK", kLoginPage)}});
  drones.add("live", {{"/cpujson", reply_with("200 OK", kTelemetry)}});
  // nobody is passed over, but a login page counts as an answer from the drone, so live is not
  // tried although it would give a full record.
  EXPECT_EQ(poll(drones, {"nobody", "locked", "live"}), R"({"kind":"needs_password"})");
  // Shows that live was not even connected to, which the returned text alone could not prove.
  EXPECT_EQ(drones["live"].connections_accepted(), 0);
  // Both documents were asked for.
  std::vector<std::string> asked;
  for (const auto& request : drones["locked"].requests()) asked.push_back(request.method + " " + request.target);
  // Sorted because the order in which the two requests arrive is not part of the rule. The
  // comparison would also fail on a repeated request.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"GET /cpujson", "GET /localrev"}));
}

TEST(PollDrone, AddressesThatAreNoAddressSendNothing) {
  // The real command path: nothing is sent for text that is no host.
  auto started = std::chrono::steady_clock::now();
  // An underscore, a user part, a path with a query, and empty text. The middle two contain a
  // usable host, which must not be picked out of them.
  Json args = Json::parse(R"({"addresses":["bad_host","user@127.0.0.1","127.0.0.1/x?",""]})");
  auto outcome = run_sync(run_command("poll_drone", std::move(args)));
  EXPECT_EQ(outcome.text, R"({"kind":"unreachable"})");
  // One second is far below the four that a single request may take, so waiting on the network
  // would show up here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST(PollDrone, EachRequestHasFourSeconds) {
  Drones drones;
  drones.add("silent", {{"/cpujson", {"", Then::Hang}}, {"/localrev", {"", Then::Hang}}});
  drones.add("live", {{"/cpujson", reply_with("200 OK", kTelemetry)}, {"/localrev", reply_with("200 OK", kPasswordSet)}});
  drones.add("slow-localrev", {{"/cpujson", reply_with("200 OK", kTelemetry)}, {"/localrev", {"", Then::Hang}}});

  // Both polls run at once; each is timed on its own.
  auto timed = [&](std::vector<std::string> addresses) {
    // launch::async gives each poll its own thread, so the two waits overlap and the test takes
    // about as long as one. drones is captured by reference; that holds because futures from
    // std::async wait for their thread when destroyed, and they are destroyed before drones.
    return std::async(std::launch::async, [&drones, addresses] {
      auto started = std::chrono::steady_clock::now();
      Json status = poll_json(drones, addresses);
      return std::make_pair(status, std::chrono::steady_clock::now() - started);
    });
  };
  auto first_silent = timed({"silent", "live"});
  auto password_silent = timed({"slow-localrev"});

  auto [status, waited] = first_silent.get();
  EXPECT_EQ(status["kind"], "ok");
  EXPECT_EQ(status["password_set"], true);
  // The lower bound leaves a little room under four seconds. The upper one rules out two waits in
  // a row: silent hangs on both documents, and 4 s for each, one after the other, would take 8 s.
  EXPECT_GE(waited, 3900ms);
  EXPECT_LT(waited, 7s);

  auto [slow, slow_waited] = password_silent.get();
  EXPECT_EQ(slow["kind"], "ok");
  // A /localrev that times out costs only the password state; the readings are kept.
  EXPECT_EQ(slow["password_set"], nullptr);
  // The poll does not answer early with the readings it has: it waits out /localrev first, so a
  // slow one delays the whole status by about four seconds.
  EXPECT_GE(slow_waited, 3900ms);
  EXPECT_LT(slow_waited, 7s);
}

TEST(PollDroneCommand, ReadsItsArgumentsFirst) {
  // Turns the callback into a plain return value. The promise is captured by reference, which
  // works because get() keeps this call waiting until the callback has set it.
  auto call = [](std::string_view args) {
    std::promise<CommandOutcome> promise;
    auto future = promise.get_future();
    call_command_text("poll_drone", args, [&](CommandOutcome o) { promise.set_value(std::move(o)); });
    return future.get();
  };
  // An empty list is a valid argument: the command succeeds and reports an unreachable drone as
  // its result.
  auto empty = call(R"({"addresses":[]})");
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.text, R"({"kind":"unreachable"})");
  // A wrong type, in contrast, makes the command itself fail. The text names the command, the
  // argument and the type that was found.
  auto mistyped = call(R"({"addresses":"10.0.0.7"})");
  EXPECT_FALSE(mistyped.ok);
  EXPECT_EQ(mistyped.text, "command `poll_drone`: argument `addresses` must be an array of strings, not a string");
}

}  // namespace
}  // namespace vuvi
