#include "ops/run_drone_op.hpp"

#include "net/drone_url.hpp"
#include "net/http_status_text.hpp"
#include "net/password_page.hpp"
#include "ops/password_digest.hpp"
#include "runtime/text.hpp"

namespace vuvi {

namespace {

// Whether the drone answered `answer` with its login page.
bool answered_login_page(const HttpResponse& answer) { return is_password_page(decode_utf8_lossy(answer.body)); }

// After a password was sent: the settings page is readable only once the drone
// has accepted this computer; the shared client's limit applies.
asio::awaitable<OpOutcome> verify_let_in(const DroneAddress& drone) {
  HttpResponse answer;
  try {
    answer = co_await HttpClient::shared().get(drone_url(drone, DroneService::web, "/localsettings"), std::nullopt,
                                               kSettingsFormBodyLimit);
  } catch (const HttpError& e) {
    co_return OpOutcome::failed(e.what());
  }
  co_return answered_login_page(answer) ? OpOutcome::needs_password() : OpOutcome::done();
}

}  // namespace

asio::awaitable<OpOutcome> run_drone_op(DroneOp op, DroneAddress drone, std::optional<std::string> arg,
                                        std::optional<std::uint64_t> ttl_min) {
  HttpClient& client = HttpClient::shared();
  const std::string url = drone_url(drone, drone_op_service(op), drone_op_path(op, arg, ttl_min));
  HttpResponse answer;
  try {
    answer = co_await client.get(url, drone_op_limit(op), kOpAnswerBodyLimit);
  } catch (const HttpError& e) {
    // A lock, unlock, reboot or shutdown often takes the agent down before it
    // answers, so silence there means the drone is doing what it was told.
    co_return is_web_op(op) ? OpOutcome::failed(e.what()) : OpOutcome::done();
  }

  const bool login_page_means_locked = op == DroneOp::passwordSet || op == DroneOp::passwordClear ||
                                       op == DroneOp::pubOpen || op == DroneOp::pubClose;
  if (login_page_means_locked && answered_login_page(answer)) co_return OpOutcome::needs_password();
  if (!is_success_status(answer.status)) co_return OpOutcome::failed(http_status_text(answer.status));

  if (op == DroneOp::passwordSet) {
    // Unlock with the new password at once so this computer stays let in; the
    // check below tells whether that worked, so this answer is not judged.
    try {
      co_await client.get(drone_url(drone, DroneService::web, "/pass/" + password_digest(arg)), kWebOpLimit,
                          kOpAnswerBodyLimit);
    } catch (const HttpError& e) {
      co_return OpOutcome::failed(e.what());
    }
  }
  if (op == DroneOp::passwordUnlock || op == DroneOp::passwordSet) co_return co_await verify_let_in(drone);
  co_return OpOutcome::done();
}

}  // namespace vuvi
