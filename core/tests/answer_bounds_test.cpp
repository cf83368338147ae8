// Every drone request takes no more body than its answer needs. A drone that
// answers every path with a 1 MiB object gets each reader's neutral result
// or the client's body error, at once; an answer as long as its bound is
// still read whole.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "discovery/identity_probe.hpp"
#include "install/install_devices.hpp"
#include "install/install_progress.hpp"
#include "loopback_server.hpp"
#include "modules/module_probe.hpp"
#include "net/drone_url.hpp"
#include "net/http_client.hpp"
#include "ops/pub_status.hpp"
#include "ops/sd_lock.hpp"
#include "run_sync.hpp"
#include "settings/settings_read.hpp"
#include "telemetry/telemetry.hpp"

namespace vuvi {
namespace {

using test::LoopbackServer;
using test::reply_with;
using test::run_sync;
using test::ScriptedReply;

// {"0":0,"1":0,...} padded to 1 MiB.
std::string mebibyte_object() {
  std::string text = "{";
  for (int i = 0; text.size() < 900'000; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
  text += "}";
  text.resize(1024 * 1024, ' ');
  return text;
}

std::map<std::string, ScriptedReply> every(const std::vector<std::string>& paths, const std::string& body) {
  std::map<std::string, ScriptedReply> routes;
  for (const auto& path : paths) routes[path] = reply_with("200 OK", body);
  return routes;
}

class HostileDrone : public ::testing::Test {
 protected:
  const std::string body_ = mebibyte_object();
  LoopbackServer agent_{every({"/hkey", "/getlock", "/devices", "/progress", "/ping"}, body_)};
  LoopbackServer web_{every({"/cpujson", "/localrev", "/pubaddr/status", "/camstate", "/locals"}, body_)};
  LoopbackServer module_{every({"/api/state"}, body_)};
  const DroneAddress drone_ = test::loopback_drone({agent_.port(), web_.port(), module_.port()});
};

TEST_F(HostileDrone, EveryReaderEndsInItsNeutralResultOrTheBodyError) {
  EXPECT_TRUE(std::holds_alternative<DroneUnreachable>(run_sync(poll_drone({drone_}))));
  EXPECT_EQ(run_sync(fetch_pub_status(drone_)), PubStatus{});
  EXPECT_EQ(run_sync(fetch_install_devices(drone_)), std::vector<std::string>{});
  EXPECT_EQ(run_sync(read_sd_locked(drone_)), std::nullopt);
  // A progress answer that broke off reads as empty.
  EXPECT_EQ(run_sync(fetch_install_progress(drone_)).stage, InstallProgress::Stage::idle);
  EXPECT_EQ(run_sync(fetch_identity_key(HttpClient::shared(), drone_url(drone_, DroneService::agent, "/hkey"),
                                        std::nullopt)),
            std::nullopt);
  // Telemetry and the agent answered, past their bounds or not; Drovik's
  // state is no state.
  ModuleProbe probe = run_sync(probe_modules({drone_}));
  EXPECT_EQ(probe.ids, std::vector<std::string>{"helmor"});
  EXPECT_TRUE(probe.probed);
  try {
    run_sync(read_drone_values(drone_));
    ADD_FAILURE() << "a 1 MiB /locals was read";
  } catch (const HttpError& e) {
    EXPECT_EQ(std::string(e.what()),
              "request or response body error for url (" + drone_url(drone_, DroneService::web, "/locals") + ")");
  }
}

TEST(AnswerBounds, AnAnswerAsLongAsItsBoundIsRead) {
  // A device list padded with white space to exactly its bound.
  std::string devices = R"(["00:00:00:00:00:00","aa:bb:cc:dd:ee:ff"])";
  devices.resize(kDevicesBodyLimit, ' ');
  // Settings lines up to the bound of /locals.
  std::string locals;
  for (int i = 0; locals.size() + 40 < kLocalsBodyLimit; ++i) locals += "section.setting" + std::to_string(i) + "=1\n";
  LoopbackServer agent({{"/devices", reply_with("200 OK", devices)}});
  LoopbackServer web({{"/locals", reply_with("200 OK", locals)}});
  const DroneAddress drone = test::loopback_drone({agent.port(), web.port(), test::closed_port()});
  EXPECT_EQ(run_sync(fetch_install_devices(drone)),
            (std::vector<std::string>{"00:00:00:00:00:00", "aa:bb:cc:dd:ee:ff"}));
  EXPECT_GT(run_sync(read_drone_values(drone)).values.size(), 10000u);
}

}  // namespace
}  // namespace vuvi
