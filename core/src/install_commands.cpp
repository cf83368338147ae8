#include "vuvi/command_handlers.hpp"
#include "vuvi/install_devices.hpp"
#include "vuvi/install_progress.hpp"
#include "vuvi/install_start.hpp"

namespace vuvi {

asio::awaitable<Json> install_start_command(const CommandArgs& args) {
  std::string address = args.string("address");
  std::string key = args.string("key");
  std::string device = args.string("device");
  co_await start_install(std::move(address), std::move(key), std::move(device));
  co_return Json(nullptr);
}

asio::awaitable<Json> install_progress_command(const CommandArgs& args) {
  std::string address = args.string("address");
  co_return to_json(co_await fetch_install_progress(std::move(address)));
}

asio::awaitable<Json> install_devices_command(const CommandArgs& args) {
  std::string address = args.string("address");
  co_return Json(co_await fetch_install_devices(std::move(address)));
}

asio::awaitable<Json> install_default_device_command(const CommandArgs& args) {
  std::string address = args.string("address");
  std::optional<std::string> device = default_device(co_await fetch_install_devices(std::move(address)));
  co_return device ? Json(*device) : Json(nullptr);
}

}  // namespace vuvi
