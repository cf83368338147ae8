#include "vuvi/install_start.hpp"

#include "http_answer_started.hpp"
#include "vuvi/drone_address.hpp"
#include "vuvi/drone_url.hpp"
#include "vuvi/query_value.hpp"

namespace vuvi {

std::string install_start_path(std::string_view key, std::string_view device) {
  return "/download/?KEY=" + encode_query_value(key) + "&device=" + encode_query_value(device);
}

asio::awaitable<void> start_install(std::string address, std::string key, std::string device, DronePorts ports) {
  require_drone_address(address);
  const std::string url = drone_url(address, ports.agent, install_start_path(key, device));
  try {
    // Any status counts as started: the progress line shows what happens next.
    co_await HttpClient::shared().get(url, kInstallStartLimit);
  } catch (const HttpError& e) {
    // The agent answered but its body broke off: it has still been told.
    if (!answer_started(e)) throw;
  }
}

}  // namespace vuvi
