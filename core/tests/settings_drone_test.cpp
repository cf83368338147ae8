// Settings read, write and copy against scripted drones on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "loopback_server.hpp"
#include "run_sync.hpp"
#include "settings/settings_copy.hpp"
#include "settings/settings_read.hpp"
#include "settings/settings_write.hpp"
#include "vuvi/command_table.hpp"

namespace vuvi {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::reply_with;
using test::run_sync;
using test::ScriptedReply;
using Routes = std::map<std::string, ScriptedReply>;
using Then = ScriptedReply::Then;

// The shared drone state behind most expected strings here: two ordinary keys, a camera profile
// that /camstate can override on a read, and one key that writes and copies hold back. Changing it
// shifts the POST bodies, the pinned fingerprints and the "copied" counts below.
const std::string kLocals = "a=1\nb=old\ncamera.profile=front\nmanage.serial=S1\n";
// Served with status 200, so only the body can tell a client that the drone is locked. The blanks
// and newline before the tag mean that a check on the very first character would miss it.
const std::string kLoginPage = "  \n<html><form>password</form></html>";

ScriptedReply ok(std::string body) { return reply_with("200 OK", std::move(body)); }
// Sends no bytes and closes the connection, so the client gets a transport error instead of an
// HTTP status.
ScriptedReply no_answer() { return {"", Then::Close}; }

// A drone with values, camera state and settings form that accepts every write.
Routes drone_routes(std::string camstate = R"({"camera":"front","cameras":["front","rear"]})") {
  // Only front and rear have a camera route, so selecting another name fails unless the test adds
  // a route for it. In the form, "cam" stands before "a" and one variant label is a number, which
  // lets the schema test check both ordering and conversion to text.
  return {
      {"/locals", ok(kLocals)},
      {"/camstate", ok(std::move(camstate))},
      {"/localsettings", ok(R"({"cam":{"label":"Camera","variants":{"front":"Front","rear":2}},"a":{"value":"1"}})")},
      {"/setcamid/front", ok("")},
      {"/setcamid/rear", ok("")},
      {"/setlocals", ok("saved")},
  };
}

// Returns the message of the exception that ends the task, or a fixed text when it succeeds, so
// that an unexpected success shows up as a readable mismatch. The task's result is dropped.
template <typename T>
std::string failure_of(asio::awaitable<T> task) {
  try {
    // The future inside run_sync rethrows the coroutine's exception on this thread, which is why
    // an ordinary catch sees it.
    run_sync(std::move(task));
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

// "GET /path" or "POST /path\n{body}", in the order they arrived; the two reads
// that run at once are put in a fixed order.
std::vector<std::string> log_of(const LoopbackServer& drone) {
  // Only the first two entries are sorted, because /camstate and /locals are requested together
  // and may arrive either way round. Everything after them keeps its arrival order, so the tests
  // can still prove that the camera is selected before the values are posted.
  std::vector<std::string> log;
  for (const auto& r : drone.requests()) log.push_back(r.method + " " + r.target + (r.body.empty() ? "" : "\n" + r.body));
  // The minimum keeps the iterator inside the log when a write was refused before any request or
  // only one request arrived.
  auto reads_end = log.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, log.size()));
  std::sort(log.begin(), reads_end);
  return log;
}

// A drone whose web service listens on `port` of 127.0.0.1.
DroneAddress web_at(std::uint16_t port) {
  // The web port is the middle one of the three; the other two are closed ports.
  return test::loopback_drone({test::closed_port(), port, test::closed_port()});
}

// Copy targets as given, those that are addresses aimed at `port`.
std::vector<CopyTarget> targets_on(std::uint16_t port, const std::vector<std::string>& given) {
  // Entries that don't parse as an address stay in the list without one, so the copy can still
  // report them in their place.
  std::vector<CopyTarget> targets = copy_targets(given);
  for (CopyTarget& target : targets) {
    // Every target gets the same web port, so a test with several drones has to tell them apart by
    // loopback address and start them all on that one port.
    if (target.address) target.address = target.address->on_ports(web_at(port).ports());
  }
  return targets;
}

// For ports where no server runs, and so no LoopbackServer exists to build the URL.
std::string refused_url(std::uint16_t port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

// /locals says front and /camstate says rear; the result must hold rear, the camera in use.
TEST(SettingsRead, ValuesWithTheCameraInUse) {
  LoopbackServer drone(drone_routes(R"({"camera":"rear","cameras":["front","rear"]})"));
  DroneValues current = run_sync(read_drone_values(web_at(drone.port())));
  // Without a schema argument the result has no "schema" member. The fingerprint is pinned as a
  // literal, so a change in how it is computed fails here.
  EXPECT_EQ(to_json_text(settings_result(current)),
            R"({"values":{"a":"1","b":"old","camera.profile":"rear","manage.serial":"S1"},)"
            R"("cameras":["front","rear"],"fingerprint":"4fa4626a3dfbd385"})");
}

// Each case pairs good /locals values with a different /camstate answer. The read must succeed
// every time, falling back to the profile "front" from /locals when no usable camera is given.
TEST(SettingsRead, CameraStateNeverFailsTheRead) {
  struct Case {
    std::string name;
    ScriptedReply camstate;
    std::string profile;
    std::vector<std::string> cameras;
  };
  // The two members are independent when well formed: a blank or null camera still leaves the
  // camera list usable. A member of the wrong type discards the whole answer, so "rear" beside [1]
  // is ignored and the profile stays front. A name that isn't blank keeps its outer spaces.
  const std::vector<Case> cases = {
      {"blank camera keeps /locals", ok(R"({"camera":"  ","cameras":["x"]})"), "front", {"x"}},
      {"camera exactly as received", ok(R"({"camera":" side "})"), " side ", {}},
      {"null camera, cameras listed", ok(R"({"camera":null,"cameras":["x","y"]})"), "front", {"x", "y"}},
      {"wrong member type: nothing taken", ok(R"({"camera":"rear","cameras":[1]})"), "front", {}},
      {"login page", ok(kLoginPage), "front", {}},
      {"error status with HTML", reply_with("404 Not Found", "<h1>no</h1>"), "front", {}},
      {"connection closed", no_answer(), "front", {}},
  };
  for (const auto& c : cases) {
    LoopbackServer drone({{"/locals", ok(kLocals)}, {"/camstate", c.camstate}});
    DroneValues current = run_sync(read_drone_values(web_at(drone.port())));
    EXPECT_EQ(current.values.at("camera.profile"), c.profile) << c.name;
    EXPECT_EQ(current.cameras, c.cameras) << c.name;
  }
  // A drone without a profile of its own gains the one in use.
  LoopbackServer bare({{"/locals", ok("a=1")}, {"/camstate", ok(R"({"camera":"rear"})")}});
  EXPECT_EQ(run_sync(read_drone_values(web_at(bare.port()))).values,
            (SettingsMap{{"a", "1"}, {"camera.profile", "rear"}}));
}

TEST(SettingsRead, LocalsFailures) {
  LoopbackServer locked({{"/locals", ok(kLoginPage)}, {"/camstate", ok("{}")}});
  EXPECT_EQ(failure_of(read_drone_values(web_at(locked.port()))), "needs password");

  // Both reads are refused here, and the error names /locals, since a failed /camstate is not
  // reported.
  auto port = test::closed_port();
  EXPECT_EQ(failure_of(read_drone_values(web_at(port))),
            "error sending request for url (" + refused_url(port, "/locals") + ")");

  // A connection that is accepted and then closed gives the same text as a refused one.
  LoopbackServer mute({{"/locals", no_answer()}, {"/camstate", ok("{}")}});
  EXPECT_EQ(failure_of(read_drone_values(web_at(mute.port()))),
            "error sending request for url (" + mute.url("/locals") + ")");

  // The status is not looked at: the body decides.
  LoopbackServer odd({{"/locals", reply_with("500 Internal Server Error", "a=1\n")}, {"/camstate", ok("{}")}});
  EXPECT_EQ(run_sync(read_drone_values(web_at(odd.port()))).values, (SettingsMap{{"a", "1"}}));
}

TEST(SettingsRead, SettingsWithTheForm) {
  LoopbackServer drone(drone_routes());
  DroneSettings settings = run_sync(read_drone_settings(web_at(drone.port())));
  // The schema comes out as a list of pairs in the form's own order, "cam" before "a", not sorted
  // by key. The variants object is kept as received, and variant_list is added beside it with
  // labels as text, so the number 2 appears there as "2".
  EXPECT_EQ(to_json_text(settings_result(settings.current, &settings.schema)),
            R"({"values":{"a":"1","b":"old","camera.profile":"front","manage.serial":"S1"},)"
            R"("schema":[["cam",{"label":"Camera","variants":{"front":"Front","rear":2},)"
            R"("variant_list":[["front","Front"],["rear","2"]]}],["a",{"value":"1"}]],)"
            R"("cameras":["front","rear"],"fingerprint":"dbe3a4d0b7f2310c"})");
}

TEST(SettingsRead, FormFailuresFailOnlyTheFullRead) {
  struct Case {
    std::string name;
    Routes routes;
    std::string error;  // "{url}" stands for the form's URL
  };
  // In the last of these setups both the values and the form are bad. The expected "needs
  // password" instead of the array error shows that the failure of the values takes precedence.
  Routes locked_form = drone_routes();
  locked_form["/localsettings"] = ok(kLoginPage);
  Routes array_form = drone_routes();
  array_form["/localsettings"] = ok("[]");
  Routes silent_form = drone_routes();
  silent_form["/localsettings"] = no_answer();
  Routes locked_values = drone_routes();
  locked_values["/locals"] = ok(kLoginPage);
  locked_values["/localsettings"] = ok("[]");
  const std::vector<Case> cases = {
      {"form behind the password", locked_form, "needs password"},
      {"form not an object", array_form, "invalid type: an array, expected the settings form object"},
      {"form not answered", silent_form, "error sending request for url ({url})"},
      {"values fail first", locked_values, "needs password"},
  };
  for (const auto& c : cases) {
    LoopbackServer drone(c.routes);
    std::string expected = c.error;
    // The port is known only once the server has started, so the placeholder is filled in here; 5
    // is the length of "{url}".
    if (auto at = expected.find("{url}"); at != std::string::npos) expected.replace(at, 5, drone.url("/localsettings"));
    EXPECT_EQ(failure_of(read_drone_settings(web_at(drone.port()))), expected) << c.name;
  }
  // The values alone still read from a drone whose form is broken.
  LoopbackServer drone(array_form);
  // The four keys of kLocals; the broken form isn't needed for them.
  EXPECT_EQ(run_sync(read_drone_values(web_at(drone.port()))).values.size(), 4u);
}

TEST(SettingsRead, SharedFiveSecondLimit) {
  // Both at once: a silent /camstate only delays the read; a silent /locals fails it.
  LoopbackServer slow_camera({{"/locals", ok("a=1")}, {"/camstate", {"", Then::Hang}}});
  LoopbackServer slow_values({{"/locals", {"", Then::Hang}}, {"/camstate", ok("{}")}});
  auto started = std::chrono::steady_clock::now();
  // Started in the background so that both slow reads overlap. Run one after the other, two five
  // second waits would take about ten seconds and break the upper bound below.
  auto camera_read = asio::co_spawn(Runtime::instance().make_strand(),
                                    read_drone_values(web_at(slow_camera.port())), asio::use_future);
  // Blocks this thread until the second read fails, while the first goes on in the runtime.
  std::string values_error = failure_of(read_drone_values(web_at(slow_values.port())));
  DroneValues current = camera_read.get();
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(values_error, "error sending request for url (" + slow_values.url("/locals") + ")");
  EXPECT_EQ(current.values, (SettingsMap{{"a", "1"}}));
  EXPECT_TRUE(current.cameras.empty());
  // The measured time is that of the slower read, as both have ended by now. The lower bound
  // leaves 100 ms of slack under five seconds, and the upper one tolerates a busy machine while
  // still ruling out two limits in a row.
  EXPECT_GE(waited, 4900ms);
  EXPECT_LT(waited, 8s);
}

TEST(SettingsWrite, ReadsMergesSelectsTheCameraThenPosts) {
  Routes routes = drone_routes();
  // The given profile " /rear/2 b/" loses its outer blanks and slashes and becomes "rear/2 b". The
  // inner slash and space are then escaped, so the name stays a single path segment.
  routes["/setcamid/rear%2F2%20b"] = ok("");
  LoopbackServer drone(routes);
  const std::string kLong(3000, 'x');  // long enough for clients that would ask to continue
  run_sync(write_drone_values(web_at(drone.port()),
                              {{"camera.profile", " /rear/2 b/"}, {"b", "new"}, {"z", kLong},
                               {"manage.serial", "EVIL"}, {"manage.hash.old", "EVIL"}}));
  // The body is the drone's own values with the given ones laid over them: a is kept, b is
  // replaced and z is added. The given manage keys are dropped, so the drone's serial S1 goes back
  // unchanged, and camera.profile is left out because it travels in the /setcamid request.
  EXPECT_EQ(log_of(drone), (std::vector<std::string>{
                               "GET /camstate",
                               "GET /locals",
                               "GET /setcamid/rear%2F2%20b",
                               "POST /setlocals\na=1\nb=new\nmanage.serial=S1\nz=" + kLong + "\n",
                           }));
  // The body goes as it is: no content type, no wait for "100 Continue".
  std::string post_head = drone.requests().back().head;
  // Header names are case-insensitive, so the head is lowered before searching. The lambda takes
  // unsigned char because std::tolower is undefined for negative values.
  std::transform(post_head.begin(), post_head.end(), post_head.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::string header : {"content-type", "expect"}) {
    // The line break before and the colon after make this match a header name, not the same word
    // inside some value.
    EXPECT_EQ(post_head.find("\r\n" + header + ":"), std::string::npos) << post_head;
  }
}

TEST(SettingsWrite, TheDroneCameraIsSentAgainAndBlankOnesNever) {
  struct Case {
    std::string name, camstate;
    SettingsMap given;
    std::vector<std::string> after_reads;
  };
  // The first case gives no profile, yet the drone's current camera is selected again. In the
  // second, the blank given profile replaces "front" from /locals in the merge, which leaves
  // nothing to select. A lone dot ends up as a request for /setcamid with no name.
  const std::vector<Case> cases = {
      {"unchanged profile still selected", R"({"camera":"front"})", {{"a", "2"}},
       {"GET /setcamid/front", "POST /setlocals\na=2\nb=old\nmanage.serial=S1\n"}},
      {"blank given profile: no camera request", "{}", {{"camera.profile", "  "}},
       {"POST /setlocals\na=1\nb=old\nmanage.serial=S1\n"}},
      {"dot profile: the bare path", "{}", {{"camera.profile", "."}},
       {"GET /setcamid", "POST /setlocals\na=1\nb=old\nmanage.serial=S1\n"}},
  };
  for (const auto& c : cases) {
    Routes routes = drone_routes(c.camstate);
    // Needed by the dot case, which asks for this path.
    routes["/setcamid"] = ok("");
    LoopbackServer drone(routes);
    run_sync(write_drone_values(web_at(drone.port()), c.given));
    std::vector<std::string> log = log_of(drone);
    // An assertion that ends the test, because the iterator arithmetic below would run past the
    // end of a shorter log.
    ASSERT_GE(log.size(), 2u) << c.name;
    EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.end()), c.after_reads) << c.name;
  }
  // A drone with no camera at all gets only the values.
  LoopbackServer plain({{"/locals", ok("a=1")}, {"/camstate", ok("{}")}, {"/setlocals", ok("")}});
  run_sync(write_drone_values(web_at(plain.port()), {{"b", "2"}}));
  EXPECT_EQ(log_of(plain), (std::vector<std::string>{"GET /camstate", "GET /locals", "POST /setlocals\na=1\nb=2\n"}));
}

TEST(SettingsWrite, FailuresStopTheWriteWhereTheyHappen) {
  struct Case {
    std::string name;
    Routes routes;
    SettingsMap given;
    std::string error;
    std::vector<std::string> log;  // every request the drone saw
  };
  // Listed in the order that log_of puts them.
  const std::string reads[] = {"GET /camstate", "GET /locals"};
  Routes camera_missing = drone_routes(R"({"camera":"side"})");  // no /setcamid/side: 404
  Routes values_rejected = drone_routes();
  values_rejected["/setlocals"] = reply_with("500 Internal Server Error", "boom");
  Routes camera_rejected = drone_routes();
  camera_rejected["/setcamid/front"] = reply_with("403 Forbidden", "");
  Routes locked = drone_routes();
  locked["/locals"] = ok(kLoginPage);
  // An empty log means the given values were refused before any request. The camera profile is
  // checked only after the reads, when the merged value is known: "/" trims to nothing and is an
  // error, unlike the blank profile that is simply skipped. When the values are refused, the
  // camera has already been selected, and the log shows no request to undo that. The NUL key
  // passes its length, 10, because a plain literal would end at the NUL.
  const std::vector<Case> cases = {
      {"only held keys", drone_routes(), {{"manage.serial", "X"}, {"vision_gps.start_latitude.x", "1"}},
       "the configuration has no shareable settings", {}},
      {"nothing at all", drone_routes(), {}, "the configuration has no shareable settings", {}},
      {"a line break would add a setting", drone_routes(), {{"a", "1\nmanage.serial=EVIL"}},
       "the value of \"a\" holds a line break", {}},
      {"empty key", drone_routes(), {{"a", "2"}, {"", "x"}}, "the setting key \"\" is empty", {}},
      {"NUL in a key", drone_routes(), {{std::string("wifi\0.ssid", 10), "x"}},
       "the setting key \"wifi\\u0000.ssid\" holds a control character", {}},
      {"control character in a value", drone_routes(), {{"a", "2\x1b[0m"}},
       "the value of \"a\" holds a control character", {}},
      {"empty camera profile", drone_routes(), {{"camera.profile", "/"}}, "empty camera profile",
       {reads[0], reads[1]}},
      {"camera refused", camera_missing, {{"a", "2"}}, "camera profile: 404 Not Found",
       {reads[0], reads[1], "GET /setcamid/side"}},
      {"camera forbidden", camera_rejected, {{"a", "2"}}, "camera profile: 403 Forbidden",
       {reads[0], reads[1], "GET /setcamid/front"}},
      {"values refused", values_rejected, {{"a", "2"}}, "500 Internal Server Error",
       {reads[0], reads[1], "GET /setcamid/front", "POST /setlocals\na=2\nb=old\nmanage.serial=S1\n"}},
      {"locked drone", locked, {{"a", "2"}}, "needs password", {reads[0], reads[1]}},
  };
  for (const auto& c : cases) {
    LoopbackServer drone(c.routes);
    EXPECT_EQ(failure_of(write_drone_values(web_at(drone.port()), c.given)), c.error) << c.name;
    // Comparing the whole log proves that nothing was sent after the failing step.
    EXPECT_EQ(log_of(drone), c.log) << c.name;
  }
}

TEST(SettingsWrite, TransportFailuresKeepTheClientText) {
  auto port = test::closed_port();
  EXPECT_EQ(failure_of(write_drone_values(web_at(port), {{"a", "2"}})),
            "error sending request for url (" + refused_url(port, "/locals") + ")");

  // The reads and the camera request succeed and only the POST goes unanswered, so the error must
  // name /setlocals.
  Routes silent_post = drone_routes();
  silent_post["/setlocals"] = no_answer();
  LoopbackServer drone(silent_post);
  EXPECT_EQ(failure_of(write_drone_values(web_at(drone.port()), {{"a", "2"}})),
            "error sending request for url (" + drone.url("/setlocals") + ")");
}

TEST(SettingsCopy, WritesEachTargetInTurnAndReportsEach) {
  // The source's /locals says front but its camera in use is rear, so the copy has to take the
  // profile from /camstate.
  Routes source_routes = drone_routes(R"({"camera":"rear"})");
  source_routes["/locals"] = ok("x=9\ncamera.profile=front\nmanage.uuid=U0\nmanage.serial=S0\n");
  LoopbackServer source(source_routes);
  // Two more drones on other loopback addresses, on the same port.
  Routes locked_routes = drone_routes();
  locked_routes["/locals"] = ok(kLoginPage);
  // targets_on sends every target to the source's port, so the extra drones reuse it and differ by
  // address.
  LoopbackServer locked(locked_routes, "127.0.0.2", source.port());
  LoopbackServer open(drone_routes(), "127.0.0.3", source.port());

  CopyReport report =
      run_sync(copy_drone_settings(web_at(source.port()), targets_on(source.port(), {"127.0.0.2", "127.0.0.3"})));
  // The locked first target doesn't stop the second. "copied" counts the source's shareable
  // settings, x and camera.profile, and not the targets reached; the two manage keys are listed as
  // held.
  EXPECT_EQ(to_json_text(to_json(report)),
            R"({"results":[{"address":"127.0.0.2","ok":false,"error":"needs password"},)"
            R"({"address":"127.0.0.3","ok":true,"error":""}],"copied":2,"held":["manage.serial","manage.uuid"]})");
  // The source's camera in use is selected; the target keeps its own serial.
  EXPECT_EQ(log_of(open), (std::vector<std::string>{
                              "GET /camstate",
                              "GET /locals",
                              "GET /setcamid/rear",
                              "POST /setlocals\na=1\nb=old\nmanage.serial=S1\nx=9\n",
                          }));
  // The locked drone saw the two reads and no write.
  EXPECT_EQ(log_of(locked), (std::vector<std::string>{"GET /camstate", "GET /locals"}));
}

TEST(SettingsCopy, TargetThatIsNoAddressIsReportedAndNothingGoesThere) {
  LoopbackServer source(drone_routes());
  LoopbackServer target(drone_routes(), "127.0.0.2", source.port());
  // What "host/x#" would reach if the text went into the URL: this server's "/x".
  LoopbackServer trap(drone_routes());
  // The trap's real port is built in, so that a request made from this text would reach a live
  // server and be counted.
  const std::string hostile = "127.0.0.1:" + std::to_string(trap.port()) + "/x#";
  CopyReport report =
      run_sync(copy_drone_settings(web_at(source.port()), targets_on(source.port(), {hostile, "127.0.0.2"})));
  // The bad entry is reported under its own text and the next target is still written. "copied" is
  // 3: a, b and camera.profile.
  EXPECT_EQ(to_json_text(to_json(report)),
            R"({"results":[{"address":")" + hostile + R"(","ok":false,"error":"not an address: )" + hostile +
                R"("},{"address":"127.0.0.2","ok":true,"error":""}],"copied":3,"held":["manage.serial"]})");
  // Counts connections instead of requests, so even one opened without sending anything would fail
  // the test.
  EXPECT_EQ(trap.connections_accepted(), 0);
  EXPECT_EQ(log_of(target).back(), "POST /setlocals\na=1\nb=old\nmanage.serial=S1\n");
}

TEST(SettingsCopy, TargetsAsGiven) {
  LoopbackServer drone(drone_routes());
  // With no targets the source is still read, and the report still gives its counts.
  CopyReport none = run_sync(copy_drone_settings(web_at(drone.port()), targets_on(drone.port(), {})));
  EXPECT_EQ(to_json_text(to_json(none)), R"({"results":[],"copied":3,"held":["manage.serial"]})");

  LoopbackServer source(drone_routes());
  LoopbackServer target(drone_routes(), "127.0.0.2", source.port());
  // A repeated address is not merged: it gets two results and is written twice.
  CopyReport twice =
      run_sync(copy_drone_settings(web_at(source.port()), targets_on(source.port(), {"127.0.0.2", "127.0.0.2"})));
  // Stops the test before the indexing below if a result is missing.
  ASSERT_EQ(twice.results.size(), 2u);
  EXPECT_TRUE(twice.results[0].ok && twice.results[1].ok);
  auto seen = target.requests();
  auto posts = std::count_if(seen.begin(), seen.end(),
                             [](const test::ReceivedRequest& r) { return r.method == "POST"; });
  EXPECT_EQ(posts, 2);
}

TEST(SettingsCopy, UnusableSourceFailsTheWholeCopy) {
  struct Case {
    std::string name, locals, error;
  };
  // A comment line and a blank line parse to no settings at all, which has its own message. A
  // source that has settings, all of them held, gets another.
  const std::vector<Case> cases = {
      {"login page", kLoginPage, "needs password"},
      {"no settings", "# nothing here\n\n", "the source drone returned no settings"},
      {"only held keys", "manage.hash=h\nvision_gps.start_longitude=30.5\n",
       "the source drone has nothing shareable to copy"},
  };
  for (const auto& c : cases) {
    LoopbackServer source({{"/locals", ok(c.locals)}, {"/camstate", ok("{}")}});
    LoopbackServer target(drone_routes(), "127.0.0.2", source.port());
    EXPECT_EQ(failure_of(copy_drone_settings(web_at(source.port()), targets_on(source.port(), {"127.0.0.2"}))), c.error)
        << c.name;
    // The source is judged before any target is contacted, so a bad source leaves the targets
    // untouched.
    EXPECT_EQ(target.connections_accepted(), 0) << c.name;
  }
  auto port = test::closed_port();
  EXPECT_EQ(failure_of(copy_drone_settings(web_at(port), targets_on(port, {"127.0.0.2"}))),
            "error sending request for url (" + refused_url(port, "/locals") + ")");
}

TEST(SettingsCommands, ArgumentsAreCheckedBeforeAnyDroneIsAsked) {
  struct Case {
    std::string command, args, error;
  };
  // Wrong types are reported with the type found, and for `values` that includes the members: one
  // integer among strings is enough. With an empty `values` object and no address, the missing
  // address is what gets reported. The last case passes the argument checks and is refused by the
  // write's own check on shareable keys.
  const std::vector<Case> cases = {
      {"write_settings", R"({"address":"127.0.0.1","values":{"a":"1","b":2}})",
       "command `write_settings`: argument `values` must be an object of strings, not an integer"},
      {"write_settings", R"({"address":"127.0.0.1","values":["a"]})",
       "command `write_settings`: argument `values` must be an object of strings, not an array"},
      {"write_settings", R"({"values":{}})", "command `write_settings`: missing argument `address`"},
      {"copy_settings", R"({"from":"127.0.0.1","to":"127.0.0.2"})",
       "command `copy_settings`: argument `to` must be an array of strings, not a string"},
      {"read_settings", R"({"address":1})", "command `read_settings`: argument `address` must be a string, not an integer"},
      {"read_setting_values", "{}", "command `read_setting_values`: missing argument `address`"},
      // Refused before the drone is read.
      {"write_settings", R"({"address":"127.0.0.1","values":{"manage.uuid":"u"}})",
       "the configuration has no shareable settings"},
  };
  for (const auto& c : cases) {
    // A failed command comes back as an outcome with ok unset and the message in its text, so no
    // exception has to be caught here.
    CommandOutcome outcome = run_sync(run_command(c.command, Json::parse(c.args)));
    EXPECT_FALSE(outcome.ok) << c.command << " " << c.args;
    EXPECT_EQ(outcome.text, c.error) << c.command << " " << c.args;
  }
}

}  // namespace
}  // namespace vuvi
