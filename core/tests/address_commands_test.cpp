// Every command that takes a drone address, given text that would move the
// request to another port, path or host if it went into the URL, or that
// names one host and reaches another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback_server.hpp"
#include "run_sync.hpp"
#include "vuvi/command_table.hpp"

namespace vuvi {
namespace {

using test::LoopbackServer;
using test::reply_with;
using test::run_sync;

TEST(AddressCommands, TextThatIsNoAddressNeverReachesADrone) {
  // Where a request built from such text would go: "user@127.0.0.1:{port}/x#"
  // put before ":8080/locals" asks this server for "/x", whatever the brackets
  // around it. It answers every path it is asked.
  LoopbackServer trap({{"/x", reply_with("200 OK", "a=1\n")}, {"/", reply_with("200 OK", "a=1\n")}});
  const std::string port = std::to_string(trap.port());
  const std::vector<std::string> hostile = {"user@127.0.0.1:" + port + "/x#", "user@127.0.0.1:" + port + "/x?",
                                            "127.0.0.1:" + port + "/x#", "127.0.0.1:" + port + "#",
                                            // Numbers read as 127.0.0.1: the answer would name another host.
                                            "2130706433", "0x7f.1", "0177.0.0.1", "127.1"};
  struct Case {
    std::string command;
    Json args;             // "{}" in a string stands for the address
    std::string expected;  // the answer; an error when it begins with "error: "
  };
  const std::vector<Case> cases = {
      {"read_settings", {{"address", "{}"}}, "error: not an address: {}"},
      {"read_setting_values", {{"address", "{}"}}, "error: not an address: {}"},
      {"write_settings", {{"address", "{}"}, {"values", {{"a", "2"}}}}, "error: not an address: {}"},
      {"copy_settings", {{"from", "{}"}, {"to", Json::array()}}, "error: not an address: {}"},
      {"run_op", {{"op", "passwordUnlock"}, {"address", "{}"}, {"arg", "x"}}, "error: not an address: {}"},
      {"run_op", {{"op", "reboot"}, {"address", "{}"}}, "error: not an address: {}"},
      {"wait_sd_locked", {{"address", "{}"}, {"expected", true}}, "error: not an address: {}"},
      {"install_start", {{"address", "{}"}, {"key", "k"}, {"device", "d"}}, "error: not an address: {}"},
      // The commands that only observe answer as for a drone that is not there.
      {"pub_status", {{"address", "{}"}}, R"({"active":false,"host":"","expires_in_s":null,"ssh_port":null})"},
      {"sd_locked", {{"address", "{}"}}, "null"},
      {"install_progress", {{"address", "{}"}}, R"({"stage":"unreachable"})"},
      {"install_devices", {{"address", "{}"}}, "[]"},
      {"install_default_device", {{"address", "{}"}}, "null"},
      {"poll_drone", {{"addresses", {"{}"}}}, R"({"kind":"unreachable"})"},
      {"probe_modules", {{"addresses", {"{}"}}}, R"({"ids":[],"probed":false})"},
  };
  auto with_address = [](std::string text, const std::string& address) {
    for (auto at = text.find("{}"); at != std::string::npos; at = text.find("{}", at + address.size())) {
      text.replace(at, 2, address);
    }
    return text;
  };
  for (const auto& address : hostile) {
    for (const auto& c : cases) {
      Json args = Json::parse(with_address(c.args.dump(), address));
      CommandOutcome outcome = run_sync(run_command(c.command, args));
      std::string expected = with_address(c.expected, address);
      std::string answer = outcome.ok ? outcome.text : "error: " + outcome.text;
      EXPECT_EQ(answer, expected) << c.command << " " << address;
    }
  }
  EXPECT_EQ(trap.connections_accepted(), 0);
}

}  // namespace
}  // namespace vuvi
