#include "install/install_start.hpp"

#include "net/drone_url.hpp"
#include "net/percent_encoding.hpp"

namespace vuvi {

std::string install_start_path(std::string_view key, std::string_view device) {
  return "/download/?KEY=" + percent_encode(key, PercentEncodeSet::query_value) + "&device=" + percent_encode(device, PercentEncodeSet::query_value);
}

asio::awaitable<void> start_install(DroneAddress drone, std::string key, std::string device) {
  // Any status counts as started: the progress line shows what happens next.
  // The body may stream for as long as the download runs; it is never waited for.
  const std::string url = drone_url(drone, DroneService::agent, install_start_path(key, device));
  co_await HttpClient::shared().get_answer_status(url, kInstallStartLimit);
}

}  // namespace vuvi
