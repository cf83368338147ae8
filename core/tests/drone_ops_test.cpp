/*
 * Exercises drone operations, lock-state reads, public-address status and the text commands
 * against HTTP servers on loopback. The tests script replies per path, run the asynchronous call
 * to completion with `run_sync` or through a blocking wrapper around the text-command callback,
 * then compare the outcome and, where order matters, the requests the servers recorded. Web
 * operations are judged strictly, with a login page or a lost connection counting against them,
 * while agent operations count silence as success. Servers are built anew for each case, so a
 * request log holds that case's traffic and nothing else. Tables of cases carry most of the rules,
 * and the case name or input is printed on a mismatch.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "loopback_server.hpp"
#include "net/http_status_text.hpp"
#include "net/password_page.hpp"
#include "ops/drone_op.hpp"
#include "ops/password_digest.hpp"
#include "ops/pub_status.hpp"
#include "ops/run_drone_op.hpp"
#include "ops/sd_lock.hpp"
#include "ops/sd_lock_wait.hpp"
#include "run_sync.hpp"
#include "vuvi/command_table.hpp"
#include "vuvi/error.hpp"

namespace vuvi {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::reply_with;
using test::run_sync;
using test::ScriptedReply;
using Then = ScriptedReply::Then;
using Routes = std::map<std::string, ScriptedReply>;

// Thirty-two lower-case hex digits, the form in which the password appears in `/pass/` and
// `/setpass/` paths throughout the tests.
constexpr std::string_view kSecretDigest = "5eb65d433a752f20d1da4eb86c784c8a";  // MD5 of "secret"
// The leading line break and spaces matter: a check that looked for `<` at the very first byte
// would miss this page. It is also not JSON, so the status and lock readers must treat it as no
// answer.
constexpr std::string_view kLoginPage = "\r\n  <!DOCTYPE html><form action=\"/pass\"></form>";

// The default body does not begin with `<`, so it can't be mistaken for a login page by the
// operations that check for one.
ScriptedReply ok(std::string body = "ok") { return reply_with("200 OK", std::move(body)); }
// The drone drops the connection without a word, as it does when it reboots.
ScriptedReply dropped() { return {"", Then::Close}; }

// Paths with their query strings, in the order the server lists its requests. Tests compare the
// result with an ordered list, so a swapped, extra or missing request fails them.
std::vector<std::string> targets(const LoopbackServer& server) {
  std::vector<std::string> list;
  for (const auto& request : server.requests()) list.push_back(request.target);
  return list;
}

// A drone on loopback: its web service and its agent on two ports of their own.
struct Drone {
  LoopbackServer web;
  LoopbackServer agent;
  // Routes are taken by value and moved on, so a constant table row can be passed in and stays
  // intact while the servers own their copies.
  Drone(Routes web_routes, Routes agent_routes) : web(std::move(web_routes)), agent(std::move(agent_routes)) {}
  // The port list starts with the agent and then the web service, the reverse of the constructor's
  // order. The third port is a closed one, so a request sent there by mistake gets no answer.
  DroneAddress address() const { return test::loopback_drone({agent.port(), web.port(), test::closed_port()}); }
  // Used to build expected error texts, because the server's port is known only once it is
  // running.
  std::string web_url(const std::string& path) const { return web.url(path); }
};

// Turns a thrown `std::exception` into its message so a test can compare text. When nothing is
// thrown, the placeholder makes the comparison fail visibly; exceptions of other types pass
// through to the test framework.
std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Makes the callback-style command call blocking. The lambda refers to the local promise, which
// stays alive because `get()` waits for the value, whether the callback runs inline or on another
// thread. A command that never calls back would hang the test here, and a second call would make
// `set_value` throw.
CommandOutcome call(std::string_view name, std::string_view args_json) {
  std::promise<CommandOutcome> promise;
  auto future = promise.get_future();
  call_command_text(name, args_json, [&](CommandOutcome o) { promise.set_value(std::move(o)); });
  return future.get();
}

TEST(DroneOpTable, NamesPortsPathsAndLimits) {
  struct Row {
    DroneOp op;
    std::string_view name;
    std::uint16_t port;
    std::string path;  // with the password "secret" and a time to live of 30 minutes
    HttpClient::Limit limit;
  };
  // Rows must stand in the numeric order of the enum, since the loop compares each row's index
  // with the operation's value.
  const std::vector<Row> rows = {
      {DroneOp::passwordUnlock, "passwordUnlock", 8080, "/pass/" + std::string(kSecretDigest), 8s},
      {DroneOp::passwordSet, "passwordSet", 8080, "/setpass/" + std::string(kSecretDigest), 8s},
      {DroneOp::passwordClear, "passwordClear", 8080, "/removepass", 8s},
      {DroneOp::pubOpen, "pubOpen", 8080, "/pubaddr/start?ttl=30", 8s},
      {DroneOp::pubClose, "pubClose", 8080, "/pubaddr/stop", 8s},
      {DroneOp::sdLock, "sdLock", 5050, "/lock", 3s},
      {DroneOp::sdUnlock, "sdUnlock", 5050, "/unlock", 3s},
      {DroneOp::reboot, "reboot", 5050, "/reboot", 3s},
      {DroneOp::shutdown, "shutdown", 5050, "/shutdown", 3s},
  };
  // Stops the test at once when an operation is added without a row here; the per-row checks would
  // otherwise pass while leaving the new one uncovered.
  ASSERT_EQ(rows.size(), kDroneOpNames.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // Pins the enum to consecutive values from 0. The unreachable-drone test depends on this when
    // it casts an index to an operation.
    EXPECT_EQ(static_cast<std::size_t>(row.op), i) << row.name;
    EXPECT_EQ(drone_op_name(row.op), row.name);
    EXPECT_EQ(drone_op_from_name(row.name), row.op);
    // A default-constructed `DronePorts` supplies the standard ports, so this checks both the
    // operation's service and that service's port.
    EXPECT_EQ(DronePorts{}.of(drone_op_service(row.op)), row.port) << row.name;
    // The same password and time to live go to each operation, so `/removepass` or `/lock` coming
    // back bare shows that operations without a use for them ignore them.
    EXPECT_EQ(drone_op_path(row.op, "secret", 30), row.path) << row.name;
    EXPECT_EQ(drone_op_limit(row.op), row.limit) << row.name;
  }
  // Name lookup is exact: a different case, a trailing space, an empty name and an unknown word
  // all give no operation instead of a near match.
  for (auto unknown : {"", "PasswordUnlock", "reboot ", "format"}) {
    EXPECT_EQ(drone_op_from_name(unknown), std::nullopt) << unknown;
  }
}

TEST(DroneOpTable, PasswordDigestAndTimeToLive) {
  // No password and an empty password must give the same digest, so an absent argument still
  // yields a complete `/pass/` path.
  EXPECT_EQ(password_digest(std::nullopt), "d47674ac2c7e54972b55dccb0338e717");
  EXPECT_EQ(password_digest(""), "d47674ac2c7e54972b55dccb0338e717");
  EXPECT_EQ(password_digest("secret"), kSecretDigest);
  EXPECT_EQ(password_digest("пароль"), "e2786bec8b3d2388727df8c9bf5be62e");  // UTF-8 bytes
  // A password with URL characters never reaches the path: only its digest does.
  EXPECT_EQ(drone_op_path(DroneOp::passwordUnlock, "a/../b?c#d", std::nullopt).size(), 6u + 32u);

  // An absent time to live is written out as 0, the same path as an explicit 0; the parameter is
  // not left off.
  EXPECT_EQ(drone_op_path(DroneOp::pubOpen, std::nullopt, std::nullopt), "/pubaddr/start?ttl=0");
  EXPECT_EQ(drone_op_path(DroneOp::pubOpen, std::nullopt, 0), "/pubaddr/start?ttl=0");
  EXPECT_EQ(drone_op_path(DroneOp::pubOpen, "ignored", 30), "/pubaddr/start?ttl=30");
  // The largest 64-bit value must come through digit for digit, which would fail if the number
  // were narrowed or made signed on its way into the path.
  EXPECT_EQ(drone_op_path(DroneOp::pubOpen, std::nullopt, UINT64_MAX), "/pubaddr/start?ttl=18446744073709551615");
  EXPECT_EQ(drone_op_path(DroneOp::reboot, "secret", 30), "/reboot");
}

TEST(DroneOpTable, StatusTextsAndLoginPage) {
  EXPECT_EQ(http_status_text(403), "403 Forbidden");
  EXPECT_EQ(http_status_text(404), "404 Not Found");
  EXPECT_EQ(http_status_text(500), "500 Internal Server Error");
  EXPECT_EQ(http_status_text(302), "302 Found");
  // A code without a known text still gives a readable string that keeps the number.
  EXPECT_EQ(http_status_text(599), "599 Unknown Status");

  struct Case {
    std::string text;
    bool login_page;
  };
  // The rule these cases fix: skip leading white space, then the text is a login page if the next
  // character is `<`. Thus `ok <html>` is not one, since `o` comes first, and neither is text that
  // is empty or all white space. U+FFFD is not white space, so it blocks the match too.
  const std::vector<Case> cases = {
      {"<html>", true},
      {" \r\n\t<!DOCTYPE html>", true},
      {"\u00a0\u3000<form>", true},  // Unicode white space before the page
      {"", false},
      {"   ", false},
      {"ok <html>", false},
      {"{\"locked\":true}", false},
      {"\uFFFD<html>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_password_page(c.text), c.login_page) << c.text;
}

// The `detail` member appears only for a failure; the other two kinds are written without it, not
// with an empty string.
TEST(DroneOpOutcome, JsonShapes) {
  EXPECT_EQ(to_json_text(to_json(OpOutcome::done())), R"({"kind":"done"})");
  EXPECT_EQ(to_json_text(to_json(OpOutcome::needs_password())), R"({"kind":"needs_password"})");
  EXPECT_EQ(to_json_text(to_json(OpOutcome::failed("403 Forbidden"))), R"({"kind":"failed","detail":"403 Forbidden"})");
}

TEST(RunDroneOp, OutcomesAgainstTheDrone) {
  const std::string pass = "/pass/" + std::string(kSecretDigest);
  const std::string setpass = "/setpass/" + std::string(kSecretDigest);
  struct Case {
    std::string name;
    DroneOp op;
    std::optional<std::string> arg;
    std::optional<std::uint64_t> ttl;
    // A path without a route is answered with 404, which is how the "clear answered 404" case gets
    // its reply from an empty table.
    Routes web, agent;
    OpOutcome expected;                       // "{web}" in detail stands for the web service's base URL
    // An empty list means the log of that service is not compared, not that it must be empty. The
    // cases with dropped connections need this. The service the operation does not belong to is
    // checked separately at the end of the loop.
    std::vector<std::string> web_requests;    // in order
    std::vector<std::string> agent_requests;  // in order
  };
  // Unlocking sends the digest and then reads `/localsettings`; the second answer decides between
  // done and a needed password, while an error status on the first ends the operation. Setting
  // sends `/setpass/`, stops there on a login page or an error status, and otherwise goes through
  // the unlock. In that follow-up unlock a 500 is tolerated, because the settings page still has
  // the last word.
  const std::vector<Case> cases = {
      {"unlock with the right password", DroneOp::passwordUnlock, "secret", {},
       {{pass, ok()}, {"/localsettings", ok("{\"sections\":[]}")}}, {},
       OpOutcome::done(), {pass, "/localsettings"}, {}},
      {"unlock with a wrong password: the settings stay behind the login page", DroneOp::passwordUnlock, "secret", {},
       {{pass, ok()}, {"/localsettings", ok(std::string(kLoginPage))}}, {},
       OpOutcome::needs_password(), {pass, "/localsettings"}, {}},
      {"unlock answered with the login page is still verified", DroneOp::passwordUnlock, "secret", {},
       {{pass, ok(std::string(kLoginPage))}, {"/localsettings", ok("{}")}}, {},
       OpOutcome::done(), {pass, "/localsettings"}, {}},
      {"unlock rejected", DroneOp::passwordUnlock, "secret", {},
       {{pass, reply_with("403 Forbidden", "no")}}, {},
       OpOutcome::failed("403 Forbidden"), {pass}, {}},
      {"unlock with no password sends the empty one's digest", DroneOp::passwordUnlock, std::nullopt, {},
       {{"/pass/d47674ac2c7e54972b55dccb0338e717", ok()}, {"/localsettings", ok("{}")}}, {},
       OpOutcome::done(), {"/pass/d47674ac2c7e54972b55dccb0338e717", "/localsettings"}, {}},
      {"set, then unlock with the new password and verify", DroneOp::passwordSet, "secret", {},
       {{setpass, ok()}, {pass, reply_with("500 Internal Server Error", "")}, {"/localsettings", ok("{}")}}, {},
       OpOutcome::done(), {setpass, pass, "/localsettings"}, {}},
      {"set on a locked drone sends no unlock", DroneOp::passwordSet, "secret", {},
       {{setpass, ok(std::string(kLoginPage))}}, {},
       OpOutcome::needs_password(), {setpass}, {}},
      {"set rejected", DroneOp::passwordSet, "secret", {},
       {{setpass, reply_with("500 Internal Server Error", "boom")}}, {},
       OpOutcome::failed("500 Internal Server Error"), {setpass}, {}},
      {"set, new password not accepted", DroneOp::passwordSet, "secret", {},
       {{setpass, ok()}, {pass, ok()}, {"/localsettings", ok(std::string(kLoginPage))}}, {},
       OpOutcome::needs_password(), {setpass, pass, "/localsettings"}, {}},
      {"clear", DroneOp::passwordClear, std::nullopt, {}, {{"/removepass", ok()}}, {},
       OpOutcome::done(), {"/removepass"}, {}},
      {"clear on a locked drone", DroneOp::passwordClear, std::nullopt, {}, {{"/removepass", ok(std::string(kLoginPage))}},
       {}, OpOutcome::needs_password(), {"/removepass"}, {}},
      {"clear answered 404", DroneOp::passwordClear, std::nullopt, {}, {}, {},
       OpOutcome::failed("404 Not Found"), {"/removepass"}, {}},
      {"open with no time to live", DroneOp::pubOpen, std::nullopt, std::nullopt,
       {{"/pubaddr/start?ttl=0", ok()}}, {}, OpOutcome::done(), {"/pubaddr/start?ttl=0"}, {}},
      {"open for 30 minutes", DroneOp::pubOpen, std::nullopt, 30,
       {{"/pubaddr/start?ttl=30", ok()}}, {}, OpOutcome::done(), {"/pubaddr/start?ttl=30"}, {}},
      {"open on a locked drone", DroneOp::pubOpen, std::nullopt, 30,
       {{"/pubaddr/start?ttl=30", ok(std::string(kLoginPage))}}, {}, OpOutcome::needs_password(),
       {"/pubaddr/start?ttl=30"}, {}},
      {"close dropped without an answer", DroneOp::pubClose, std::nullopt, {}, {{"/pubaddr/stop", dropped()}}, {},
       OpOutcome::failed("error sending request for url ({web}/pubaddr/stop)"), {}, {}},
      {"reboot dropped without an answer", DroneOp::reboot, std::nullopt, {}, {}, {{"/reboot", dropped()}},
       OpOutcome::done(), {}, {}},
      {"reboot", DroneOp::reboot, std::nullopt, {}, {}, {{"/reboot", ok()}}, OpOutcome::done(), {}, {"/reboot"}},
      {"lock refused", DroneOp::sdLock, std::nullopt, {}, {}, {{"/lock", reply_with("503 Service Unavailable", "")}},
       OpOutcome::failed("503 Service Unavailable"), {}, {"/lock"}},
      {"unlock the card: no login page rule on the agent", DroneOp::sdUnlock, std::nullopt, {}, {},
       {{"/unlock", ok(std::string(kLoginPage))}}, OpOutcome::done(), {}, {"/unlock"}},
      {"shut down, the password ignored", DroneOp::shutdown, "secret", {}, {}, {{"/shutdown", ok()}},
       OpOutcome::done(), {}, {"/shutdown"}},
  };
  for (const auto& c : cases) {
    // Built inside the loop so both request logs start empty; a shared drone would mix the
    // requests of earlier cases into the comparison.
    Drone drone(c.web, c.agent);
    OpOutcome outcome = run_sync(run_drone_op(c.op, drone.address(), c.arg, c.ttl));
    // A copy, because the table is constant and the real base URL differs from drone to drone.
    OpOutcome expected = c.expected;
    if (auto at = expected.detail.find("{web}"); at != std::string::npos) {
      expected.detail.replace(at, 5, drone.web_url(""));
    }
    // Comparing the JSON text covers kind and detail together and prints both readably on a
    // mismatch.
    EXPECT_EQ(to_json_text(to_json(outcome)), to_json_text(to_json(expected))) << c.name;
    // A dropped connection may be retried by the client; only answered exchanges are counted.
    if (!c.web_requests.empty()) {
      EXPECT_EQ(targets(drone.web), c.web_requests) << c.name;
    }
    if (!c.agent_requests.empty()) {
      EXPECT_EQ(targets(drone.agent), c.agent_requests) << c.name;
    }
    // Each operation stays on its own service.
    EXPECT_TRUE((is_web_op(c.op) ? drone.agent : drone.web).requests().empty()) << c.name;
  }
}

TEST(RunDroneOp, UnreachableDrone) {
  const DroneAddress nobody = test::unreachable_drone();
  const std::string web = "http://127.0.0.1:" + std::to_string(nobody.ports().web);
  for (std::size_t i = 0; i < kDroneOpNames.size(); ++i) {
    // Valid only while enum values match positions in `kDroneOpNames`, which the table test
    // checks.
    auto op = static_cast<DroneOp>(i);
    OpOutcome outcome = run_sync(run_drone_op(op, nobody, "secret", 5));
    if (is_web_op(op)) {
      // The URL in the message is that of the operation's first request. For `passwordSet` this
      // means a failed `/setpass/` ends the sequence, and no unlock error replaces it.
      EXPECT_EQ(outcome, OpOutcome::failed("error sending request for url (" + web + drone_op_path(op, "secret", 5) + ")"))
          << drone_op_name(op);
    } else {
      // Silence from the agent is what a lock, reboot or shutdown looks like.
      EXPECT_EQ(outcome, OpOutcome::done()) << drone_op_name(op);
    }
  }
}

TEST(RunDroneOp, VerificationThatCannotBeReadFails) {
  // The password was accepted, but whether this computer is let in stays unknown.
  const std::string pass = "/pass/" + std::string(kSecretDigest);
  // The second step gets no HTTP answer at all, unlike the wrong-password case where a login page
  // arrives. The outcome must be a failure naming the settings URL, neither done nor a request for
  // a password.
  Drone drone({{pass, ok()}, {"/localsettings", dropped()}}, {});
  OpOutcome outcome = run_sync(run_drone_op(DroneOp::passwordUnlock, drone.address(), "secret", {}));
  EXPECT_EQ(outcome, OpOutcome::failed("error sending request for url (" + drone.web_url("/localsettings") + ")"));
}

TEST(RunDroneOp, SilentAgentCountsAsDoneAfterItsThreeSeconds) {
  // The server accepts the request and keeps the connection open without replying, so only the
  // client's time limit can end the call.
  Drone drone({}, {{"/lock", {"", Then::Hang}}});
  // The steady clock is not moved by adjustments to the system time, which could otherwise upset
  // both bounds.
  auto started = std::chrono::steady_clock::now();
  OpOutcome outcome = run_sync(run_drone_op(DroneOp::sdLock, drone.address(), {}, {}));
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(outcome, OpOutcome::done());
  // The limit for `sdLock` is 3 s; the bound sits 100 ms below it to allow for timer tolerance. A
  // faster return would mean the operation gave up before its limit.
  EXPECT_GE(waited, 2900ms);
  EXPECT_LT(waited, 4500ms);  // well before the shared client's 5 s
}

TEST(RunOpCommand, ArgumentsAndAddressAreCheckedBeforeAnyRequest) {
  // The error text lists the operations in enum order, so a new or reordered operation changes
  // this string as well.
  const std::string names =
      "passwordUnlock, passwordSet, passwordClear, pubOpen, pubClose, sdLock, sdUnlock, reboot, shutdown";
  struct Case {
    std::string args, error;
  };
  // Each row has one thing wrong, so the message can be traced to a single check. In the second
  // row the JSON escape decodes to a real line break, and the message must show it escaped again,
  // keeping the error on one line. A rejected number is described by its JSON type, which is why
  // -5 is reported as "an integer".
  const std::vector<Case> cases = {
      {R"({"op":"format","address":"10.0.0.7","arg":null,"ttlMin":null})",
       "command `run_op`: argument `op` must be one of " + names + ", not \"format\""},
      {R"({"op":"reboot\n","address":"10.0.0.7"})",
       "command `run_op`: argument `op` must be one of " + names + ", not \"reboot\\n\""},
      {R"({"op":3,"address":"10.0.0.7"})", "command `run_op`: argument `op` must be one of " + names + ", not an integer"},
      {R"({"address":"10.0.0.7"})", "command `run_op`: missing argument `op`"},
      {R"({"op":"reboot"})", "command `run_op`: missing argument `address`"},
      {R"({"op":"passwordSet","address":"10.0.0.7","arg":42})",
       "command `run_op`: argument `arg` must be a string or null, not an integer"},
      {R"({"op":"pubOpen","address":"10.0.0.7","ttlMin":-5})",
       "command `run_op`: argument `ttlMin` must be an unsigned integer or null, not an integer"},
      {R"({"op":"pubOpen","address":"10.0.0.7","ttlMin":2.5})",
       "command `run_op`: argument `ttlMin` must be an unsigned integer or null, not a number with a fraction"},
      // Text that could move the request elsewhere is no address; a reboot must not report done for it.
      {R"({"op":"reboot","address":"10.0.0.7:9/x?"})", "not an address: 10.0.0.7:9/x?"},
      {R"({"op":"reboot","address":"evil.test/#"})", "not an address: evil.test/#"},
      {R"({"op":"reboot","address":""})", "not an address: "},
  };
  for (const auto& c : cases) {
    CommandOutcome outcome = call("run_op", c.args);
    EXPECT_FALSE(outcome.ok) << c.args;
    EXPECT_EQ(outcome.text, c.error) << c.args;
  }
}

TEST(PubStatus, DocumentTable) {
  struct Case {
    std::string body;
    // Braced values follow the order active, host, seconds until expiry, SSH port. The first row
    // shows it: `expires_in` 1800 comes before `ssh_port` 2222, although the document has them the
    // other way round.
    PubStatus expected;
  };
  // Active requires the state to be exactly `active` and the host to be non-empty. An inactive
  // status from a valid document still keeps its host and numbers. Null counts as absent and
  // unknown members are ignored, but a wrong type, a repeated member or a number out of range
  // voids the whole document: 65536 is one above the 16-bit maximum, and 18446744073709551616 one
  // above the 64-bit one.
  const std::vector<Case> cases = {
      {R"({"host":"d7.pub.example","state":"active","ssh_port":2222,"expires_in":1800})",
       {true, "d7.pub.example", 1800, 2222}},
      {R"({"state":"active"})", {false, "", std::nullopt, std::nullopt}},
      {R"({"state":"active","host":""})", {false, "", std::nullopt, std::nullopt}},
      {R"({"state":"Active","host":"h"})", {false, "h", std::nullopt, std::nullopt}},
      {R"({"state":"closed","host":"h","expires_in":0,"ssh_port":0})", {false, "h", 0, 0}},
      {R"({"host":"h","state":"active","extra":[1,{"x":2}]})", {true, "h", std::nullopt, std::nullopt}},
      {R"({"host":"h","state":"active","ssh_port":null})", {true, "h", std::nullopt, std::nullopt}},
      {"{\"host\":\"h\",\"state\":\"active\"}\n", {true, "h", std::nullopt, std::nullopt}},
      // Not a valid document: inactive, nothing passed on.
      {R"({"host":"h","state":"active","ssh_port":65536})", {}},
      {R"({"host":"h","state":"active","ssh_port":-1})", {}},
      {R"({"host":"h","state":"active","ssh_port":22.0})", {}},
      {R"({"host":"h","state":"active","expires_in":"60"})", {}},
      {R"({"host":"h","state":"active","expires_in":18446744073709551616})", {}},
      {R"({"host":7,"state":"active"})", {}},
      {R"({"host":"h","state":true})", {}},
      {R"({"host":"h","state":"active","host":"h2"})", {}},
      {R"(["active"])", {}},
      {std::string(kLoginPage), {}},
      {"", {}},
      {"{\"host\":\"h\xff\",\"state\":\"active\"}", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(pub_status_from_body(c.body), c.expected) << c.body;

  // Missing numbers are written as null instead of being left out, so a reader of the JSON finds
  // the same four members in both results.
  EXPECT_EQ(to_json_text(to_json(PubStatus{true, "h", 60, 22})),
            R"({"active":true,"host":"h","expires_in_s":60,"ssh_port":22})");
  EXPECT_EQ(to_json_text(to_json(PubStatus{})), R"({"active":false,"host":"","expires_in_s":null,"ssh_port":null})");
}

TEST(PubStatus, FromTheDrone) {
  Drone drone({{"/pubaddr/status", ok(R"({"host":"d7.pub.example","state":"active","expires_in":90})")}}, {});
  EXPECT_EQ(run_sync(fetch_pub_status(drone.address())), (PubStatus{true, "d7.pub.example", 90, std::nullopt}));
  // Judged by the content, not the status.
  Drone erroring({{"/pubaddr/status", reply_with("500 Internal Server Error", R"({"host":"h","state":"active"})")}}, {});
  EXPECT_TRUE(run_sync(fetch_pub_status(erroring.address())).active);
  Drone locked({{"/pubaddr/status", ok(std::string(kLoginPage))}}, {});
  // A login page and an unreachable drone both end as the default status; the caller gets a value
  // and never an exception for them.
  EXPECT_EQ(run_sync(fetch_pub_status(locked.address())), PubStatus{});
  EXPECT_EQ(run_sync(fetch_pub_status(test::unreachable_drone())), PubStatus{});
  // Fetching the status costs exactly one request, with no second probe or agent call.
  EXPECT_EQ(drone.web.requests().size(), 1u);
  // Text that is no address is no drone with a public address; nothing is asked.
  CommandOutcome bad = call("pub_status", R"({"address":"127.0.0.1/x"})");
  // Unlike `run_op`, this command succeeds on a bad address and answers with the inactive status.
  EXPECT_TRUE(bad.ok);
  EXPECT_EQ(bad.text, R"({"active":false,"host":"","expires_in_s":null,"ssh_port":null})");
}

TEST(SdLock, ReadingTheDroneAnswers) {
  struct Case {
    std::string text;
    // An empty value means the answer does not tell. It must stay distinct from false, because
    // reading it as unlocked would let a login page pass for a lock state.
    std::optional<bool> locked;
  };
  const std::vector<Case> camstate = {
      {R"({"locked":true})", true},
      {R"({"profile":"day","locked":false})", false},
      {"  {\"locked\": true}\n", true},
      {R"({"locked":false,"locked":true})", true},  // a repeated member counts by its last value
      {R"({"locked":"true"})", std::nullopt},
      {R"({"locked":1})", std::nullopt},
      {R"({"locked":null})", std::nullopt},
      {R"({"profile":"day"})", std::nullopt},
      {R"({"state":{"locked":true}})", std::nullopt},
      {"[true]", std::nullopt},
      {"true", std::nullopt},
      {R"({"locked":true} trailing)", std::nullopt},
      {std::string(kLoginPage), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : camstate) EXPECT_EQ(lock_state_from_camstate(c.text), c.locked) << c.text;

  // After white space is trimmed at both ends, Unicode spaces included, the text must be exactly
  // `1` or `0`. So `10` and `1 0` tell nothing, though both start with a valid digit.
  const std::vector<Case> getlock = {
      {"1", true}, {"1\n", true}, {" \t0\r\n", false}, {"\u00a01\u2003", true}, {"yes", std::nullopt},
      {"10", std::nullopt}, {"", std::nullopt}, {"1 0", std::nullopt}, {"true", std::nullopt},
  };
  for (const auto& c : getlock) EXPECT_EQ(lock_flag_from_getlock(c.text), c.locked) << c.text;
}

TEST(SdLock, CameraStateFirstThenTheAgent) {
  struct Case {
    std::string name;
    std::optional<ScriptedReply> camstate;  // nothing: the web service does not answer
    std::optional<ScriptedReply> getlock;   // nothing: the agent does not answer
    std::optional<bool> expected;
    // Whether the agent's log must show a request. It is false for "nobody answers" because there
    // the address points at a closed port and the running test agent is bypassed.
    bool asks_agent;
  };
  // In the first two rows the agent would contradict the camera, so the expected value shows whose
  // answer won. The fallback begins when the camera gives no usable boolean, be it another
  // document, a login page or no connection.
  const std::vector<Case> cases = {
      {"camera says locked", ok(R"({"locked":true})"), ok("0"), true, false},
      {"camera says unlocked", ok(R"({"locked":false})"), ok("1"), false, false},
      {"camera silent on the lock, agent says 1", ok(R"({"profile":"day"})"), ok("1\n"), true, true},
      {"camera behind its login page, agent says 0", ok(std::string(kLoginPage)), ok("0"), false, true},
      {"web service down, agent says 0", std::nullopt, ok(" 0 "), false, true},
      {"agent answers yes", ok("{}"), ok("yes"), std::nullopt, true},
      {"agent refuses with a status but the flag decides", ok("{}"), reply_with("500 Internal Server Error", "1"), true,
       true},
      {"nobody answers", std::nullopt, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    Routes web_routes, agent_routes;
    if (c.camstate) web_routes["/camstate"] = *c.camstate;
    if (c.getlock) agent_routes["/getlock"] = *c.getlock;
    Drone drone(web_routes, agent_routes);
    // Both test servers run in each case. A service that should be down is simulated by swapping
    // its port for a closed one in this copy of the ports.
    DronePorts ports = drone.address().ports();
    if (!c.camstate) ports.web = test::closed_port();
    if (!c.getlock) ports.agent = test::closed_port();
    EXPECT_EQ(run_sync(read_sd_locked(test::loopback_drone(ports))), c.expected) << c.name;
    EXPECT_EQ(!drone.agent.requests().empty(), c.asks_agent) << c.name;
  }
}

TEST(SdLock, CommandAnswersNullForABadAddress) {
  // The address carries a path and a fragment mark, so it is refused; the command reports this as
  // an undetermined state, not as an error.
  CommandOutcome outcome = call("sd_locked", R"({"address":"10.0.0.7/getlock#"})");
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.text, "null");
}

TEST(SdLockWait, ThreeMatchesInARow) {
  const ScriptedReply locked = ok(R"({"locked":true})");
  const ScriptedReply unlocked = ok(R"({"locked":false})");
  const ScriptedReply unknown = ok("<html>");
  struct Case {
    std::string name;
    std::vector<ScriptedReply> answers;  // the last one repeats
    bool expected;
    // The count includes the matches themselves. For locked, locked, unlocked, locked, locked,
    // locked the run of matches goes 1, 2, 0, 1, 2, 3, so waiting ends on the sixth probe.
    std::size_t probes;  // until success
  };
  // In the third row the last answer repeats: two matches, a reset by the unknown answer, then
  // three more give 6 probes. The fourth row begins with three answers that don't match, followed
  // by three that do.
  const std::vector<Case> cases = {
      {"already locked", {locked}, true, 3},
      {"a different state restarts the count", {locked, locked, unlocked, locked, locked, locked}, true, 6},
      {"an undetermined state restarts the count", {unlocked, unlocked, unknown, unlocked}, false, 6},
      {"comes back after a reboot", {unlocked, unknown, unknown, locked}, true, 6},
  };
  for (const auto& c : cases) {
    Drone drone({}, {});
    // Must be set before waiting begins, since the drone was built without routes.
    drone.web.answer_in_turn("/camstate", c.answers);
    // The pair is the overall deadline and the pause between probes. Five seconds is far more than
    // six probes 10 ms apart need, so the matches end the wait, not the deadline.
    EXPECT_NO_THROW(run_sync(wait_sd_locked(drone.address(), c.expected, {5s, 10ms}))) << c.name;
    // An exact count shows that waiting stops at the third match in a row, neither sooner nor one
    // probe later.
    EXPECT_EQ(drone.web.requests().size(), c.probes) << c.name;
    EXPECT_TRUE(drone.agent.requests().empty()) << c.name;  // no fallback to the agent here
  }
}

TEST(SdLockWait, GivesUpAtTheDeadline) {
  // The agent would report locked, the state being waited for. Running into the deadline anyway
  // shows that its answer is not used.
  Drone drone({{"/camstate", ok(R"({"locked":false})")}}, {{"/getlock", ok("1")}});
  auto started = std::chrono::steady_clock::now();
  // The message names the opposite of the expected state: waiting for true reports "still
  // unlocked".
  EXPECT_EQ(error_of([&] { run_sync(wait_sd_locked(drone.address(), true, {300ms, 20ms})); }),
            "SD card still reports unlocked after reboot");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  // At least two probes show that it kept asking until the deadline instead of giving up after the
  // first mismatch.
  EXPECT_GE(drone.web.requests().size(), 2u);

  // The wording depends on the expected value alone, so a drone that never answered is still
  // described as reporting locked.
  EXPECT_EQ(error_of([&] { run_sync(wait_sd_locked(test::unreachable_drone(), false, {100ms, 20ms})); }),
            "SD card still reports locked after reboot");
  // Two matches, then the drone stops telling: not enough.
  Drone flapping({}, {});
  // The empty object repeats after the two matches, so the count falls back to 0 and never reaches
  // 3.
  flapping.web.answer_in_turn("/camstate", {ok(R"({"locked":true})"), ok(R"({"locked":true})"), ok("{}")});
  EXPECT_EQ(error_of([&] { run_sync(wait_sd_locked(flapping.address(), true, {300ms, 20ms})); }),
            "SD card still reports unlocked after reboot");

  CommandOutcome bad_address = call("wait_sd_locked", R"({"address":"a b","expected":true})");
  // Here a bad address is an error, unlike in `sd_locked` and `pub_status`, because this command
  // has no neutral value to return.
  EXPECT_FALSE(bad_address.ok);
  EXPECT_EQ(bad_address.text, "not an address: a b");
  // The argument must be a JSON boolean; the text "yes" is not converted. The address is well
  // formed, so the type check alone produces this message.
  EXPECT_EQ(call("wait_sd_locked", R"({"address":"10.0.0.7","expected":"yes"})").text,
            "command `wait_sd_locked`: argument `expected` must be a boolean, not a string");
}

}  // namespace
}  // namespace vuvi
