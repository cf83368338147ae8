/*
 * Connects the install functions to commands: each reads its arguments, awaits the drone and
 * returns JSON. Starting an install needs a valid address and lets errors through, while the
 * observing commands begin with a fallback result and replace it only when the address parses.
 */
#include "command_handlers.hpp"
#include "install/install_devices.hpp"
#include "install/install_progress.hpp"
#include "install/install_start.hpp"

namespace vuvi {

asio::awaitable<Json> install_start_command(const CommandArgs& args) {
  std::string address = args.string("address");
  std::string key = args.string("key");
  std::string device = args.string("device");
  co_await start_install(DroneAddress::require(address), std::move(key), std::move(device));
  // Null means that the agent's answer has begun, not that the build is installed;
  // install_progress_command shows how it goes on.
  co_return Json(nullptr);
}

// The other three only observe: text that is no address is a drone that does
// not answer.

asio::awaitable<Json> install_progress_command(const CommandArgs& args) {
  // The same value fetch_install_progress gives when no answer starts, so both cases look alike to
  // the caller.
  InstallProgress progress{InstallProgress::Stage::unreachable, std::nullopt, {}};
  if (auto drone = DroneAddress::parse(args.string("address"))) {
    progress = co_await fetch_install_progress(std::move(*drone));
  }
  co_return to_json(progress);
}

asio::awaitable<Json> install_devices_command(const CommandArgs& args) {
  std::vector<std::string> devices;
  if (auto drone = DroneAddress::parse(args.string("address"))) {
    devices = co_await fetch_install_devices(std::move(*drone));
  }
  co_return Json(devices);
}

asio::awaitable<Json> install_default_device_command(const CommandArgs& args) {
  std::vector<std::string> devices;
  if (auto drone = DroneAddress::parse(args.string("address"))) {
    devices = co_await fetch_install_devices(std::move(*drone));
  }
  // The choice is made from a list fetched for this call, not from one that
  // install_devices_command returned earlier. An empty list gives null.
  std::optional<std::string> device = default_device(devices);
  co_return device ? Json(*device) : Json(nullptr);
}

}  // namespace vuvi
