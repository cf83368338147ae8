/*
 * Checks the install flow from the drone's answers to the text a command returns: building the
 * start URL, classifying progress text, reading the device list and starting an install. Pure
 * functions run over tables of inputs and exact results, while the fetch and start coroutines talk
 * to a LoopbackServer that sends raw scripted replies. The command table is reached through a
 * blocking helper, mostly to pin what bad arguments produce. Failures differ by operation:
 * progress becomes the unreachable stage, the device list becomes empty, and a start that gets no
 * answer throws HttpError.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <future>
#include <vector>

#include "install/install_devices.hpp"
#include "install/install_progress.hpp"
#include "install/install_start.hpp"
#include "loopback_server.hpp"
#include "net/percent_encoding.hpp"
#include "net/url.hpp"
#include "run_sync.hpp"
#include "vuvi/command_table.hpp"

namespace vuvi {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::reply_with;
using test::run_sync;
using test::ScriptedReply;
using Then = ScriptedReply::Then;
using Stage = InstallProgress::Stage;

// An agent on loopback, reached through the agent port only.
DroneAddress agent_at(std::uint16_t port) {
  // The other two ports are closed ones of their own, so a request sent to the wrong port is
  // refused instead of reaching the scripted agent.
  return test::loopback_drone({port, test::closed_port(), test::closed_port()});
}

// Turns the callback interface into a blocking call: get() waits until the callback has filled the
// promise. The lambda holds the promise by reference, so this frame must outlive the callback.
// There is no timeout; a callback that never came would hang the test here.
CommandOutcome call(std::string_view name, std::string_view args_json) {
  std::promise<CommandOutcome> promise;
  auto future = promise.get_future();
  call_command_text(name, args_json, [&](CommandOutcome o) { promise.set_value(std::move(o)); });
  return future.get();
}

// Encoding works on bytes, so "é" (C3 A9) becomes "%C3%A9" and bytes that are not UTF-8 are
// written the same way. "%" is encoded too; otherwise a key holding "%41" would decode to "A" and
// no longer be the key that was asked for.
TEST(InstallQueryValue, HostileValuesStayInsideTheirParameter) {
  struct Case {
    std::string value, encoded;
  };
  // The NUL row passes its length, 8, because a string built from the bare literal would end at
  // the zero byte.
  const std::vector<Case> cases = {
      {"aa:bb:cc:dd:ee:ff", "aa:bb:cc:dd:ee:ff"},
      {"build-1.2_rc3", "build-1.2_rc3"},
      {"a&device=evil", "a%26device%3Devil"},
      {"x#frag", "x%23frag"},
      {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"},
      {"?KEY=2", "%3FKEY%3D2"},
      {"a b+c%41", "a%20b%2Bc%2541"},
      {"line\r\nHost: evil", "line%0D%0AHost:%20evil"},  // ":" stays; the line break does not
      {std::string("nul\0byte", 8), "nul%00byte"},
      {"збірка é", "%D0%B7%D0%B1%D1%96%D1%80%D0%BA%D0%B0%20%C3%A9"},
      {"\xff\xfe", "%FF%FE"},
      {"~!$'()*,;@[]", "%7E%21%24%27%28%29%2A%2C%3B%40%5B%5D"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.value, PercentEncodeSet::query_value), c.encoded) << c.value;

  // Whatever the values, the URL keeps its path and exactly its two parameters.
  for (const auto& key : cases) {
    // The device also takes the key's own value, so the 13 values are tried in both positions, 39
    // URLs in total.
    for (const auto& device : {std::string("00:00:00:00:00:00"), std::string("&x=1#/?"), key.value}) {
      auto url = Url::parse("http://10.0.0.7:5050" + install_start_path(key.value, device));
      ASSERT_TRUE(url) << key.value;
      EXPECT_EQ(url->pathname(), "/download/");
      // A raw "#" in either value would end the query early and show up here as a fragment.
      EXPECT_FALSE(url->fragment());
      ASSERT_TRUE(url->query());
      const std::string& query = *url->query();
      // The first "&" must be the separator between the two parameters; a second one would mean
      // that a value had opened a parameter of its own.
      auto amp = query.find('&');
      ASSERT_NE(amp, std::string::npos);
      EXPECT_EQ(query.find('&', amp + 1), std::string::npos) << query;
      EXPECT_EQ(query.substr(0, amp), "KEY=" + percent_encode(key.value, PercentEncodeSet::query_value));
      // "KEY=" is 4 characters and "&device=" is 8. With the key "x#frag" the query starts
      // "KEY=x%23frag&device=", so amp is 12, the key is the 8 characters from position 4, and the
      // device starts at 20.
      EXPECT_EQ(percent_decode(query.substr(4, amp - 4)), key.value);
      EXPECT_EQ(percent_decode(query.substr(amp + 8)), device);
    }
  }
}

// Texts that match several stages fix the precedence: failed beats done, done beats restarting and
// downloading, restarting beats installing, and installing beats downloading. So "Completed,
// rebooting" is done, and "downloaded 100%, installing" is installing. Matching ignores case, and
// text that fits no stage is kept as other.
TEST(InstallProgressText, Classification) {
  struct Case {
    std::string text;
    InstallProgress expected;
  };
  // When several percentages appear the last one counts, so "12% of part 1, 7% of part 2" gives 7.
  // Values above 100 are capped, but a number too large to read leaves the percentage empty rather
  // than 100. A percentage alone is enough for downloading, while "Unzipping 40%" stays installing
  // and drops its number. Failed and other carry the text with outer whitespace trimmed.
  const std::vector<Case> cases = {
      {"", {Stage::idle, {}, {}}},
      {"  \n", {Stage::idle, {}, {}}},
      {"\u00a0\u2003", {Stage::idle, {}, {}}},
      {"Downloading 45%", {Stage::downloading, 45, {}}},
      {"fetch 250%", {Stage::downloading, 100, {}}},
      {"Fetching", {Stage::downloading, {}, {}}},
      {"45%", {Stage::downloading, 45, {}}},
      {"12% of part 1, 7% of part 2", {Stage::downloading, 7, {}}},
      {"download 4294967295%", {Stage::downloading, 100, {}}},
      {"download 4294967296%", {Stage::downloading, {}, {}}},  // does not fit 32 bits
      {"download 99999999999999999999999%", {Stage::downloading, {}, {}}},
      {"download 50 %", {Stage::downloading, {}, {}}},  // digits must touch the "%"
      {"download %50", {Stage::downloading, {}, {}}},
      {"Install ERROR: disk full", {Stage::failed, {}, "Install ERROR: disk full"}},
      {"  install failed\n", {Stage::failed, {}, "install failed"}},
      {"Failure: checksum", {Stage::failed, {}, "Failure: checksum"}},
      {"download complete, error on unzip", {Stage::failed, {}, "download complete, error on unzip"}},
      {"Download complete", {Stage::done, {}, {}}},
      {"SUCCESS", {Stage::done, {}, {}}},
      {"Completed, rebooting", {Stage::done, {}, {}}},
      {"Rebooting", {Stage::restarting, {}, {}}},
      {"restart pending after install", {Stage::restarting, {}, {}}},
      {"downloaded 100%, installing", {Stage::installing, {}, {}}},
      {"Unzipping 40%", {Stage::installing, {}, {}}},
      {"DECRYPT", {Stage::installing, {}, {}}},
      {"waiting for slot", {Stage::other, {}, "waiting for slot"}},
      {"step 3 of 5", {Stage::other, {}, "step 3 of 5"}},
      {"50 %", {Stage::other, {}, "50 %"}},
      {"Завантаження 10%", {Stage::downloading, 10, {}}},
      {"ПОМИЛКА ERROR", {Stage::failed, {}, "ПОМИЛКА ERROR"}},
      {"\uFFFD\uFFFD", {Stage::other, {}, "\uFFFD\uFFFD"}},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_progress(c.text), c.expected) << c.text;
}

// An unknown download percentage is written as null, so "pct" is present whenever the stage is
// downloading and absent otherwise. The kept text is called "message" for failed but "line" for
// other.
TEST(InstallProgressText, JsonShapes) {
  struct Case {
    InstallProgress progress;
    std::string json;
  };
  const std::vector<Case> cases = {
      {{Stage::idle, {}, {}}, R"({"stage":"idle"})"},
      {{Stage::downloading, 45, {}}, R"({"stage":"downloading","pct":45})"},
      {{Stage::downloading, {}, {}}, R"({"stage":"downloading","pct":null})"},
      {{Stage::installing, {}, {}}, R"({"stage":"installing"})"},
      {{Stage::restarting, {}, {}}, R"({"stage":"restarting"})"},
      {{Stage::done, {}, {}}, R"({"stage":"done"})"},
      {{Stage::failed, {}, "disk \"full\""}, R"({"stage":"failed","message":"disk \"full\""})"},
      {{Stage::unreachable, {}, {}}, R"({"stage":"unreachable"})"},
      {{Stage::other, {}, "waiting"}, R"({"stage":"other","line":"waiting"})"},
  };
  // Comparing the text rather than parsed values also pins the member order, with "stage" first.
  for (const auto& c : cases) EXPECT_EQ(to_json_text(to_json(c.progress)), c.json);
}

TEST(InstallProgressText, FromTheDrone) {
  struct Case {
    std::string name;
    ScriptedReply reply;
    InstallProgress expected;
  };
  // A missing answer and a missing body are told apart: once headers have arrived, a body cut
  // short of its Content-Length counts as empty text and therefore idle, even though "Downloading
  // 4" was received. A connection closed before any header is unreachable.
  const std::vector<Case> cases = {
      {"downloading", reply_with("200 OK", "Downloading 45%\n"), {Stage::downloading, 45, {}}},
      {"judged by the text, not the status", reply_with("500 Internal Server Error", "install failed"),
       {Stage::failed, {}, "install failed"}},
      {"invalid UTF-8 replaced", reply_with("200 OK", "error \xff"), {Stage::failed, {}, "error \uFFFD"}},
      {"body broken off reads as empty",
       {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nDownloading 4", Then::Close},
       {Stage::idle, {}, {}}},
      {"closed before answering", {"", Then::Close}, {Stage::unreachable, {}, {}}},
  };
  for (const auto& c : cases) {
    LoopbackServer agent({{"/progress", c.reply}});
    EXPECT_EQ(run_sync(fetch_install_progress(agent_at(agent.port()))), c.expected) << c.name;
  }
  EXPECT_EQ(run_sync(fetch_install_progress(agent_at(test::closed_port()))),
            (InstallProgress{Stage::unreachable, {}, {}}));
  // An address carrying a path and a query yields the ordinary unreachable stage here, whereas
  // install_start reports such an address as an error.
  EXPECT_EQ(call("install_progress", R"({"address":"10.0.0.7:5050/progress?"})").text, R"({"stage":"unreachable"})");
}

// An entry is kept when it is longer than 16 bytes: the 16-character "0123456789abcdef" is dropped
// and the same text with a "g" added stays. Length is counted in bytes, so nine "é" pass with 18.
TEST(InstallDeviceList, ParsingAndDefault) {
  struct Case {
    std::string body;
    std::vector<std::string> devices;
    std::optional<std::string> default_device;
  };
  // The default is the entry with the all-zero address, even with "/usb" after it, and otherwise
  // the first entry kept. One element that is not a string, invalid UTF-8, or text after the
  // closing bracket empties the whole list instead of losing a single entry, and an empty list has
  // no default.
  const std::vector<Case> cases = {
      {R"(["eth0","00:00:00:00:00:00","aa:bb:cc:dd:ee:ff"])", {"00:00:00:00:00:00", "aa:bb:cc:dd:ee:ff"},
       "00:00:00:00:00:00"},
      {R"(["aa:bb:cc:dd:ee:ff","11:22:33:44:55:66"])", {"aa:bb:cc:dd:ee:ff", "11:22:33:44:55:66"},
       "aa:bb:cc:dd:ee:ff"},
      {R"(["aa:bb:cc:dd:ee:ff","00:00:00:00:00:00/usb"])", {"aa:bb:cc:dd:ee:ff", "00:00:00:00:00:00/usb"},
       "00:00:00:00:00:00/usb"},
      {"[\"0123456789abcdef\",\"0123456789abcdefg\"]\n\t ", {"0123456789abcdefg"}, "0123456789abcdefg"},
      {"  [\"aa:bb:cc:dd:ee:ff\"]", {"aa:bb:cc:dd:ee:ff"}, "aa:bb:cc:dd:ee:ff"},
      {R"(["ééééééééé"])", {"ééééééééé"}, "ééééééééé"},  // 18 bytes, 9 characters
      {R"(["eth0","wlan0"])", {}, std::nullopt},
      {"[]", {}, std::nullopt},
      {R"({"devices":["aa:bb:cc:dd:ee:ff"]})", {}, std::nullopt},
      {R"(["aa:bb:cc:dd:ee:ff",1])", {}, std::nullopt},
      {R"(["aa:bb:cc:dd:ee:ff",null])", {}, std::nullopt},
      {R"(["aa:bb:cc:dd:ee:ff"] x)", {}, std::nullopt},
      {R"(["aa:bb:cc:dd:ee:ff")", {}, std::nullopt},
      {"null", {}, std::nullopt},
      {"", {}, std::nullopt},
      {"<html>devices</html>", {}, std::nullopt},
      {"[\"aa:bb:cc:dd:ee:ff\xff\"]", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto devices = device_list_from_body(c.body);
    EXPECT_EQ(devices, c.devices) << c.body;
    EXPECT_EQ(default_device(devices), c.default_device) << c.body;
  }
}

TEST(InstallDeviceList, FromTheDrone) {
  LoopbackServer agent({{"/devices", reply_with("200 OK", R"(["eth0","aa:bb:cc:dd:ee:ff","00:00:00:00:00:00"])")}});
  EXPECT_EQ(run_sync(fetch_install_devices(agent_at(agent.port()))),
            (std::vector<std::string>{"aa:bb:cc:dd:ee:ff", "00:00:00:00:00:00"}));
  EXPECT_EQ(run_sync(fetch_install_devices(agent_at(test::closed_port()))), std::vector<std::string>{});
  // Announces 50 bytes and closes after fewer, so the device name that did arrive must not be
  // reported.
  LoopbackServer cut({{"/devices", {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n[\"aa:bb:cc:dd:ee:ff\"", Then::Close}}});
  EXPECT_EQ(run_sync(fetch_install_devices(agent_at(cut.port()))), std::vector<std::string>{});

  // A malformed address gives the same results as a drone without devices, "[]" and "null";
  // leaving the argument out is an error text.
  EXPECT_EQ(call("install_devices", R"({"address":"not an address"})").text, "[]");
  EXPECT_EQ(call("install_default_device", R"({"address":"not an address"})").text, "null");
  EXPECT_EQ(call("install_default_device", R"({})").text, "command `install_default_device`: missing argument `address`");
}

// An answer of any status shows that the request arrived, so a 500 or a broken body must not be
// thrown as a failure to start.
TEST(InstallStart, AnyAnswerCountsAsStarted) {
  const std::string key = "pkg 7&device=evil#x";
  const std::string device = "aa:bb:cc:dd:ee:ff/../?\n";
  // The loopback server looks up the target exactly as sent, without decoding, so this must match
  // the encoded form byte for byte.
  const std::string target = "/download/?KEY=pkg%207%26device%3Devil%23x&device=aa:bb:cc:dd:ee:ff%2F..%2F%3F%0A";
  struct Case {
    std::string name;
    ScriptedReply reply;
  };
  const std::vector<Case> cases = {
      {"accepted", reply_with("200 OK", "started")},
      {"error status", reply_with("500 Internal Server Error", "no space")},
      {"answer whose body breaks off", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nstart", Then::Close}},
  };
  for (const auto& c : cases) {
    LoopbackServer agent({{target, c.reply}});
    EXPECT_NO_THROW(run_sync(start_install(agent_at(agent.port()), key, device))) << c.name;
    auto requests = agent.requests();
    // Stops the test here when nothing was recorded, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(requests.empty()) << c.name;
    EXPECT_EQ(requests.front().method, "GET");
    // A wrong target would get the server's 404, which also counts as started, so the missing
    // exception alone would not reveal it.
    EXPECT_EQ(requests.front().target, target) << c.name;
  }
}

TEST(InstallStart, AnswersOnTheHeadersWithoutWaitingForTheBody) {
  // The agent may answer at once and then send the download's log for as long
  // as it runs; the install has started as soon as the answer begins.
  const std::string target = "/download/?KEY=k1&device=00:00:00:00:00:00";
  struct Case {
    std::string name;
    ScriptedReply reply;
  };
  // Stream adds one byte every 50 ms, so a body of 1,000,000,000 bytes would take over a year;
  // Hang sends nothing more but keeps the connection open. The last row puts a 100 Continue ahead
  // of the final status.
  const std::vector<Case> cases = {
      {"body that keeps coming", {"HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\nstarting", Then::Stream}},
      {"error status, body that keeps coming",
       {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 1000000000\r\n\r\n", Then::Stream}},
      {"headers, then silence", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", Then::Hang}},
      {"interim answer first",
       {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", Then::Stream}},
  };
  for (const auto& c : cases) {
    LoopbackServer agent({{target, c.reply}});
    // Spawned with a future instead of run_sync so that the wait can be bounded, and a start that
    // blocks on the body fails instead of stalling the run.
    auto started = asio::co_spawn(Runtime::instance().make_strand(),
                                  start_install(agent_at(agent.port()), "k1", "00:00:00:00:00:00"), asio::use_future);
    // Far below the 60 s limit: nothing waits for the body.
    ASSERT_EQ(started.wait_for(3s), std::future_status::ready) << c.name;
    // get() rethrows whatever the coroutine threw, so an early failure is not mistaken for an
    // early success.
    EXPECT_NO_THROW(started.get()) << c.name;
    // One request means that the unfinished body did not lead to a second attempt, which would ask
    // the agent to install again.
    EXPECT_EQ(agent.requests().size(), 1u) << c.name;
  }
}

TEST(InstallStart, NoAnswerFailsWithTheClientText) {
  const std::uint16_t port = test::closed_port();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/download/?KEY=k1&device=00:00:00:00:00:00";
  // Caught by hand because the message is checked too: it must carry the full URL, including the
  // encoded query. Reaching ADD_FAILURE means that nothing was thrown.
  try {
    run_sync(start_install(agent_at(port), "k1", "00:00:00:00:00:00"));
    ADD_FAILURE() << "no failure";
  } catch (const HttpError& e) {
    EXPECT_EQ(std::string(e.what()), "error sending request for url (" + url + ")");
  }
  // Here the connection is accepted and the request read, then closed without a byte in reply;
  // that counts as no answer, just like a refused connection.
  LoopbackServer dropping({{"/download/?KEY=k1&device=00:00:00:00:00:00", {"", Then::Close}}});
  EXPECT_THROW(run_sync(start_install(agent_at(dropping.port()), "k1", "00:00:00:00:00:00")), HttpError);

  struct Case {
    std::string args, error;
  };
  // These rows fail on their arguments: a malformed address is quoted back, and a null argument is
  // reported differently from a missing one.
  const std::vector<Case> cases = {
      {R"({"address":"10.0.0.7:5050/x#","key":"k","device":"d"})", "not an address: 10.0.0.7:5050/x#"},
      {R"({"address":"10.0.0.7","device":"d"})", "command `install_start`: missing argument `key`"},
      {R"({"address":"10.0.0.7","key":"k","device":null})",
       "command `install_start`: argument `device` must be a string, not null"},
  };
  for (const auto& c : cases) {
    CommandOutcome outcome = call("install_start", c.args);
    EXPECT_FALSE(outcome.ok) << c.args;
    EXPECT_EQ(outcome.text, c.error) << c.args;
  }
}

}  // namespace
}  // namespace vuvi
