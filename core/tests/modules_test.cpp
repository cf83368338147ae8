/*
 * Checks the module probe, the portal links, the flight-records login and the commands that open a
 * browser by comparing exact JSON, URLs and error texts. Probes that expect an answer talk HTTP to
 * loopback servers, where a named fake drone maps each service to a scripted server or a closed
 * port. The login tests pass the time in as an argument, so stamps and signatures are fixed
 * values. The open commands run through the command table while PATH points at a directory whose
 * `xdg-open` records its arguments. PATH belongs to the whole process, so those tests cannot share
 * it with others running at the same time.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback_server.hpp"
#include "modules/flight_records.hpp"
#include "modules/module_probe.hpp"
#include "modules/portal_link.hpp"
#include "modules/portal_settings.hpp"
#include "net/drone_url.hpp"
#include "run_sync.hpp"
#include "runtime/md5.hpp"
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

// ---- module probe ----

TEST(ModuleState, TopLevelStatusMemberOfAnyValue) {
  struct Case {
    std::string body;
    bool drovik;
  };
  // Only the presence of a top-level `status` counts, so null passes while a `status` inside `x`
  // or inside an array does not. The body must also be one whole JSON document: trailing text or a
  // lost closing brace fails it.
  const std::vector<Case> cases = {
      {R"({"status":"flying"})", true},
      {R"({"status":null})", true},
      {R"({"a":1,"status":{"b":[]}})", true},
      {R"({"state":"flying"})", false},
      {R"({"x":{"status":1}})", false},
      {R"([{"status":1}])", false},
      {R"("status")", false},
      {R"({"status":1} trailing)", false},
      {R"({"status":1)", false},
      {"<html><body>status</body></html>", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_module_state(c.body), c.drovik) << c.body;
  }
}

// Which of a drone's three probed services answer, and how.
struct FakeDrone {
  std::optional<std::uint16_t> web, agent, module_state;  // none: nothing listens
};

// Keeps the scripted servers alive for a whole test and turns drone names into addresses for the
// real probe. One server may stand behind several drones, so the cases differ only in which
// services answer and how.
class ProbeLab {
 public:
  ProbeLab()
      : telemetry_({{"/cpujson", reply_with("200 OK", R"({"cpu_usage":3})")}}),
        not_found_({}),
        agent_({{"/ping", reply_with("200 OK", "pong")}}),
        drovik_({{"/api/state", reply_with("200 OK", R"({"status":"ready"})")}}),
        drovik_no_status_({{"/api/state", reply_with("200 OK", R"({"state":"ready"})")}}),
        drovik_html_({{"/api/state", reply_with("200 OK", "<html>login</html>")}}),
        silent_({{"/cpujson", {"", Then::Hang}}, {"/ping", {"", Then::Hang}}, {"/api/state", {"", Then::Hang}}}) {
    // The ports exist only once the servers are constructed, so the table is filled here. Each
    // entry gives web, agent, module state in that order; `{}` means nothing listens there.
    drones_ = {
        {"full", {telemetry_.port(), agent_.port(), drovik_.port()}},
        {"helmor-404", {not_found_.port(), {}, {}}},
        {"drovik-without-status", {{}, agent_.port(), drovik_no_status_.port()}},
        {"drovik-only-status", {{}, {}, drovik_no_status_.port()}},
        {"drovik-html", {telemetry_.port(), {}, drovik_html_.port()}},
        {"drovik-alone", {{}, {}, drovik_.port()}},
        {"ping-only", {{}, agent_.port(), {}}},
        {"silent", {silent_.port(), silent_.port(), silent_.port()}},
    };
  }

  std::string probe(const std::vector<std::string>& names) const {
    std::vector<DroneAddress> addresses;
    for (const auto& name : names) {
      FakeDrone drone;
      // A name missing from the table, such as "nobody", leaves all three services empty, which
      // makes an address that refuses every connection.
      if (auto it = drones_.find(name); it != drones_.end()) drone = it->second;
      // The order changes here: the ports go in as agent, web, module state, while FakeDrone lists
      // web first. A swap would still compile, since all three are plain port numbers.
      addresses.push_back(test::loopback_drone(
          {drone.agent.value_or(dead_), drone.web.value_or(dead_), drone.module_state.value_or(dead_)}));
    }
    return to_json_text(to_json(run_sync(probe_modules(std::move(addresses)))));
  }

 private:
  LoopbackServer telemetry_, not_found_, agent_, drovik_, drovik_no_status_, drovik_html_, silent_;
  std::map<std::string, FakeDrone> drones_;
  std::uint16_t dead_ = test::closed_port();
};

TEST(ProbeModules, NamesWhatAnswersAtTheFirstLiveAddress) {
  ProbeLab lab;
  struct Case {
    std::vector<std::string> addresses;
    std::string expected;
  };
  // The probe reports on the first live address and stops there: "ping-only" before "full" gives
  // no ids, yet `probed` is true. A 404 from the web service still counts as helmor, but the
  // module state needs its `status`. So "drovik-only-status" is not live, and the probe moves on
  // to "drovik-alone".
  const std::vector<Case> cases = {
      {{}, R"({"ids":[],"probed":false})"},
      {{"nobody", "nobody-else"}, R"({"ids":[],"probed":false})"},
      {{"full"}, R"({"ids":["helmor","drovik"],"probed":true})"},
      {{"nobody", "full"}, R"({"ids":["helmor","drovik"],"probed":true})"},
      {{"helmor-404"}, R"({"ids":["helmor"],"probed":true})"},
      {{"drovik-without-status"}, R"({"ids":[],"probed":true})"},
      {{"drovik-only-status", "drovik-alone"}, R"({"ids":["drovik"],"probed":true})"},
      {{"drovik-html"}, R"({"ids":["helmor"],"probed":true})"},
      {{"ping-only", "full"}, R"({"ids":[],"probed":true})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lab.probe(c.addresses), c.expected) << ::testing::PrintToString(c.addresses);
  }
}

TEST(ProbeModules, SilentAddressCostsAboutOnePointTwoSeconds) {
  ProbeLab lab;
  auto started = std::chrono::steady_clock::now();
  // The silent servers accept and send nothing, so only a time limit ends the wait. The lower
  // bound proves that the limit was waited out; the upper one rules out waiting for the three
  // services in turn, about 3 x 1.2 = 3.6 s.
  EXPECT_EQ(lab.probe({"silent", "full"}), R"({"ids":["helmor","drovik"],"probed":true})");
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 1150ms);
  EXPECT_LT(waited, 3s);
}

TEST(ProbeModules, AddressesThatAreNoAddressSendNothing) {
  // Malformed addresses give the same answer as an empty list, not an error. Finishing within 1 s,
  // less than one silent address costs, shows that no time limit was waited out.
  auto started = std::chrono::steady_clock::now();
  // The real command path.
  CommandOutcome outcome =
      run_sync(run_command("probe_modules", Json::parse(R"({"addresses":["bad_host","127.0.0.1/x#","a@127.0.0.1"]})")));
  EXPECT_EQ(outcome.text, R"({"ids":[],"probed":false})");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

// ---- portal pages and the flight-records login ----

TEST(PortalLink, OnlyPagesUnderTheBaseUrl) {
  const std::string base = "https://portal.example.com";
  struct Case {
    std::string url;
    bool page;
  };
  // The base has no trailing slash, so a bare prefix test would accept
  // "portal.example.com.evil.net" and "portal.example.comx"; the next character must be "/". The
  // comparison is case-sensitive, and the base alone is not a page.
  const std::vector<Case> cases = {
      {"https://portal.example.com/", true},
      {"https://portal.example.com/visits/7?from=app#top", true},
      {"https://portal.example.com", false},
      {"https://portal.example.com.evil.net/", false},
      {"https://portal.example.comx/", false},
      {"https://portal.example.com:8443/", false},
      {"http://portal.example.com/", false},
      {"HTTPS://PORTAL.EXAMPLE.COM/", false},
      {"https://evil.net/https://portal.example.com/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_portal_page(c.url, base), c.page) << c.url;
  }
  EXPECT_EQ(checked_portal_page(std::string(portal_base_url()) + "/a"), std::string(portal_base_url()) + "/a");
  // EXPECT_THROW could not look at the message, so the exception is caught by hand, and
  // ADD_FAILURE covers the case where nothing is thrown.
  try {
    checked_portal_page("https://evil.net/x");
    ADD_FAILURE() << "accepted another host";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "not the customer portal: https://evil.net/x");
  }
}

TEST(PortalSettings, BuildSettingsHaveTheirShape) {
  // Paths are appended as "/visits/7" or "/login/", so a slash at the end of the base would be
  // doubled.
  EXPECT_TRUE(portal_base_url().starts_with("https://"));
  EXPECT_FALSE(portal_base_url().ends_with("/"));
  EXPECT_EQ(portal_app_key().size(), 4u);
}

// Negative values give times before 1970, and `extra_ms` moves forward from there: at_unix(-1,
// 500) is half a second before the epoch.
std::chrono::system_clock::time_point at_unix(std::int64_t seconds, std::int64_t extra_ms = 0) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds) + std::chrono::milliseconds(extra_ms));
}

TEST(FlightRecords, TimeStampIsTwelveUtcDigits) {
  struct Case {
    std::chrono::system_clock::time_point now;
    std::string stamp;
  };
  // Times before 1970 are clamped to the epoch. The year has two digits, so 2000 and 2100 both
  // give "000101000000"; 1741861321 is 2025-03-13 10:22:01 UTC and gives "250313102201".
  const std::vector<Case> cases = {
      {at_unix(0), "700101000000"},
      {at_unix(-86400 * 400), "700101000000"},  // before 1970
      {at_unix(-1, 500), "700101000000"},
      {at_unix(1741861321), "250313102201"},
      {at_unix(1741861321, 999), "250313102201"},  // seconds are not rounded up
      {at_unix(946684800), "000101000000"},
      {at_unix(1709190309), "240229070509"},
      {at_unix(4102444799), "991231235959"},
      {at_unix(4102444800), "000101000000"},  // 2100
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flight_records_stamp(c.now), c.stamp) << c.stamp;
  }
}

TEST(FlightRecords, DigestSignsClientKeyAndStamp) {
  // Literal digests catch a change in the order or encoding of the signed parts, which a test that
  // recomputed the hash the same way would miss.
  EXPECT_EQ(flight_records_digest("client-42", "kvvu", "250313102201"), "dcb42329cec158013d91f6d6c0ea59aa");
  // The client id is signed untrimmed and as UTF-8.
  EXPECT_EQ(flight_records_digest("клієнт 7 ", "kvvu", "700101000000"), "8dabb33dbfc55a64d0a460837b32cb58");
}

TEST(FlightRecords, LoginUrl) {
  const std::string base(portal_base_url());
  const std::string key(portal_app_key());
  std::string url = flight_records_url("client-42", at_unix(1741861321));
  // The signature is the MD5 of client id, key and stamp joined without separators. The id itself
  // must not show in the URL, which the next check confirms.
  EXPECT_EQ(url, base + "/login/?key=" + key + "&fid=" + md5_hex("client-42" + key + "250313102201") +
                     "&stamp=250313102201");
  EXPECT_EQ(url.find("client-42"), std::string::npos);
  EXPECT_TRUE(is_portal_page(url, base));

  // A second later: another stamp and another signature.
  std::string later = flight_records_url("client-42", at_unix(1741861322));
  EXPECT_NE(later, url);
  EXPECT_NE(later.substr(later.find("&fid=")), url.substr(url.find("&fid=")));
  EXPECT_TRUE(later.ends_with("&stamp=250313102202"));

  // The no-break space counts as blank too, so a check for ASCII white space alone would fail the
  // last case.
  for (const char* blank : {"", " ", "\t\n", "\u00A0"}) {
    EXPECT_THROW(flight_records_url(blank, at_unix(0)), Error) << '"' << blank << '"';
  }
}

// ---- the open commands, with a stand-in for the desktop's URL opener ----

// A directory holding the only `xdg-open` the commands can find; it writes
// its argument count and arguments, one a line, to `opened`.
class FakeOpener {
 public:
  explicit FakeOpener(bool with_opener = true) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vuvi-opener-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so `pattern` must be a writable string. The returned
    // pointer points into it and is copied into `dir_` at once.
    dir_ = mkdtemp(pattern.data());
    if (with_opener) {
      std::ofstream script(dir_ / "xdg-open");
      // The script writes to "opening" and then renames it to "opened", so a reader finds either
      // no file or a complete one. mv needs its full path because PATH will hold only this
      // directory; printf is built into the shell.
      script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << (dir_ / "opening").string() << "'\n"
             << "/bin/mv '" << (dir_ / "opening").string() << "' '" << (dir_ / "opened").string() << "'\n";
      // Closing flushes the script and ends the write access; Linux can refuse to execute a file
      // that is still open for writing.
      script.close();
      chmod((dir_ / "xdg-open").c_str(), 0700);
    }
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    // PATH is replaced, not extended, so a real `xdg-open` on the machine cannot be found.
    setenv("PATH", dir_.c_str(), 1);
  }
  ~FakeOpener() {
    setenv("PATH", saved_path_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }

  // What the opener received, once it has run; nothing when it never ran.
  std::optional<std::string> received(std::chrono::milliseconds wait = 5s) const {
    // The opener runs as a process of its own, possibly after the command has answered, hence the
    // polling. Expecting nothing costs the full `wait`.
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream file(dir_ / "opened");
      if (file) {
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

 private:
  std::filesystem::path dir_;
  std::string saved_path_;
};

CommandOutcome call(std::string_view name, const Json& args) {
  std::promise<CommandOutcome> promise;
  auto future = promise.get_future();
  // The callback may run on another thread. It refers to the local `promise`, which stays valid
  // because get() below blocks until the outcome is set.
  call_command(name, args, [&](CommandOutcome o) { promise.set_value(std::move(o)); });
  return future.get();
}

TEST(OpenCommands, OpenTheUrlAndAnswerIt) {
  const std::string portal_page = std::string(portal_base_url()) + "/visits/7?from=app";
  struct Case {
    std::string name;
    Json args;
    std::string url;
  };
  // An IPv6 address goes into brackets, so that its colons are not taken for the one before the
  // port.
  const std::vector<Case> cases = {
      {"open_module", {{"address", "fe80::1"}, {"port", 8080}}, "http://[fe80::1]:8080"},
      {"open_module", {{"address", "10.1.2.3"}, {"port", 8300}}, "http://10.1.2.3:8300"},
      {"open_module", {{"address", "drone-7.lan"}, {"port", 5050}}, "http://drone-7.lan:5050"},
      {"open_portal_link", {{"url", portal_page}}, portal_page},
  };
  for (const auto& c : cases) {
    // A fresh directory for each case keeps a URL recorded by the previous case from being read as
    // this one's.
    FakeOpener opener;
    auto outcome = call(c.name, c.args);
    EXPECT_TRUE(outcome.ok) << c.name << ": " << outcome.text;
    EXPECT_EQ(outcome.text, to_json_text(c.url));
    EXPECT_EQ(opener.received(), "1\n" + c.url + "\n") << c.name;
  }

  FakeOpener opener;
  auto outcome = call("open_flight_records", {{"clientId", "client-42"}});
  ASSERT_TRUE(outcome.ok) << outcome.text;
  // This URL carries a stamp of the current time, so it cannot be written down beforehand; the
  // answer is compared with what the opener received.
  std::string url = Json::parse(outcome.text).get<std::string>();
  EXPECT_TRUE(url.starts_with(std::string(portal_base_url()) + "/login/?key=")) << url;
  EXPECT_EQ(opener.received(), "1\n" + url + "\n");
}

TEST(OpenCommands, RefusalsOpenNothing) {
  const std::string base(portal_base_url());
  struct Case {
    std::string name;
    Json args;
    std::string error;
  };
  // Bad arguments are refused before the opener starts, each with its exact text. "-drone.local"
  // is no address, the portal's base URL without a path is no page, and a number is not converted
  // to a client id.
  const std::vector<Case> cases = {
      {"open_module", {{"address", "10.1.2.3"}, {"port", 22}}, "port 22 is not a module port"},
      {"open_module", {{"address", "bad_host"}, {"port", 8080}}, "not an address: bad_host"},
      {"open_module", {{"address", "-drone.local"}, {"port", 8080}}, "not an address: -drone.local"},
      {"open_module", {{"address", "10.1.2.3"}}, "command `open_module`: missing argument `port`"},
      {"open_portal_link", {{"url", "https://evil.net/x"}}, "not the customer portal: https://evil.net/x"},
      {"open_portal_link", {{"url", base}}, "not the customer portal: " + base},
      {"open_portal_link", {{"url", base + ".evil.net/"}}, "not the customer portal: " + base + ".evil.net/"},
      {"open_flight_records", {{"clientId", "  "}}, "no client identifier was given for the flight records"},
      {"open_flight_records", {{"clientId", 42}},
       "command `open_flight_records`: argument `clientId` must be a string, not an integer"},
  };
  FakeOpener opener;
  for (const auto& c : cases) {
    auto outcome = call(c.name, c.args);
    EXPECT_FALSE(outcome.ok) << c.name;
    EXPECT_EQ(outcome.text, c.error);
  }
  // One opener serves all cases since none may reach it; the 300 ms give a wrongly started process
  // time to leave its file.
  EXPECT_EQ(opener.received(300ms), std::nullopt);
}

TEST(OpenCommands, MissingOpenerIsReported) {
  // PATH now names an empty directory, so starting the opener fails with the system's "No such
  // file or directory".
  FakeOpener without_opener(false);
  auto outcome = call("open_module", {{"address", "10.1.2.3"}, {"port", 8080}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "could not open a browser: No such file or directory");
}

}  // namespace
}  // namespace vuvi
