/*
 * Runs the blocking check, download and install calls of an updater on detached threads, one at a
 * time, and brings each result back to the main thread. A request made while a step runs is
 * refused; otherwise its Step goes to run_step, whose thread calls `work` and then posts `done`,
 * the release of busy_ and the answer. A check fills offer_, which download needs, and a finished
 * download sets holding_package_, which install needs. These fields are read and written on the
 * main thread alone, while download progress crosses threads as a sum under progress_mutex_.
 */
#include "update_service.hpp"

#include <functional>
#include <stdexcept>
#include <thread>

#include "main_thread.hpp"
#include "vuvi/error.hpp"

namespace vuvi::desktop {

namespace {

const CommandOutcome kNull{true, "null"};

// No offer is still a success, answered as null, so the page can tell "nothing newer" from a check
// that failed.
CommandOutcome offer_outcome(const std::optional<updater::UpdateOffer>& offer) {
  if (!offer) return kNull;
  Json info = Json::object();
  info["version"] = offer->version;
  info["notes"] = offer->notes;
  info["date"] = offer->date;
  return {true, to_json_text(info)};
}

}  // namespace

Json download_event_detail(const updater::DownloadEvent& event) {
  Json detail = Json::object();
  switch (event.kind) {
    case updater::DownloadEventKind::started:
      detail["event"] = "started";
      // download_to passes 0 here when the server declared no length.
      detail["contentLength"] = event.length;
      break;
    case updater::DownloadEventKind::progress:
      detail["event"] = "progress";
      detail["chunkLength"] = event.length;
      break;
    case updater::DownloadEventKind::finished:
      detail["event"] = "finished";
      break;
  }
  return detail;
}

// The event name goes through to_json_text as well, which gives it the quotes of a string literal
// in the script.
std::string download_event_script(const Json& detail) {
  return "window.dispatchEvent(new CustomEvent(" + to_json_text(Json(kUpdateDownloadEvent)) +
         ", {detail: " + to_json_text(detail) + "}));";
}

// One blocking updater call: `work` runs on its own thread and gives the
// page's answer; `done` then runs on the main thread with whether it worked.
struct UpdateService::Step {
  Answer answer;
  // Whatever this throws becomes a failed answer in run_step, so it needs no handling of its own.
  std::function<CommandOutcome()> work;
  std::function<void(bool ok)> done;
};

namespace {

// Keeps one Updater across steps. It is made and used without a lock, which holds only because
// steps never overlap.
class UpdaterBackend : public UpdateBackend {
 public:
  explicit UpdaterBackend(updater::UpdaterConfig config) : config_(std::move(config)) {}

  std::optional<updater::UpdateOffer> check() override { return updater().check(); }
  void download(const updater::UpdateOffer& offer,
                const std::function<void(const updater::DownloadEvent&)>& on_event) override {
    updater().download(offer, on_event);
  }
  void install() override { updater().install(); }

 private:
  updater::Updater& updater() {
    // A throw below leaves updater_ empty, so the next step tries again from the start.
    if (!updater_) {
      // With updates off the updater never writes, so it needs no folder.
      if (config_.work_dir.empty() && !config_.manifest_url.empty()) {
        throw Error("updates need the application data directory, and neither XDG_DATA_HOME nor HOME is set");
      }
      updater_ = std::make_unique<updater::Updater>(config_);
    }
    return *updater_;
  }

  updater::UpdaterConfig config_;
  std::unique_ptr<updater::Updater> updater_;
};

}  // namespace

std::unique_ptr<UpdateBackend> make_updater_backend(updater::UpdaterConfig config) {
  return std::make_unique<UpdaterBackend>(std::move(config));
}

UpdateService::UpdateService(std::unique_ptr<UpdateBackend> backend, EventSink send_event)
    : backend_(std::move(backend)), send_event_(std::move(send_event)) {}

// Returns true once it has answered, and the caller must then return without touching `answer`
// again. Callers ask this before they move `answer` into a Step.
bool UpdateService::refuse_while_busy(const Answer& answer) {
  if (!busy_) return false;
  answer({false, "an update check, download or install is already running"});
  return true;
}

void UpdateService::check(Answer answer) {
  if (refuse_while_busy(answer)) return;
  // Shared between the two closures: `work` fills it on the step's thread and `done` reads it
  // later on the main thread, so offer_ itself is never written off the main thread. A check that
  // succeeds but finds nothing empties offer_, and a later download is then refused.
  auto found = std::make_shared<std::optional<updater::UpdateOffer>>();
  run_step(std::make_shared<Step>(Step{
      std::move(answer),
      [this, found] {
        *found = backend_->check();
        return offer_outcome(*found);
      },
      [this, found](bool ok) {
        // A failed check leaves the last offer as it was.
        if (ok) offer_ = *found;
      }}));
}

void UpdateService::download(Answer answer) {
  if (refuse_while_busy(answer)) return;
  if (!offer_) {
    answer({false, "there is no update to download: no check has found one"});
    return;
  }
  // The offer is copied into the closure here, on the main thread, so the step's thread never
  // reads offer_.
  run_step(std::make_shared<Step>(Step{
      std::move(answer),
      [this, offer = *offer_] {
        backend_->download(offer, [this](const updater::DownloadEvent& event) { push_event(event); });
        return kNull;
      },
      [this](bool ok) {
        // A failed download keeps whatever package the updater held before.
        if (ok) holding_package_ = true;
      }}));
}

void UpdateService::install(Answer answer) {
  if (refuse_while_busy(answer)) return;
  if (!holding_package_) {
    answer({false, "there is no downloaded update to install"});
    return;
  }
  run_step(std::make_shared<Step>(Step{std::move(answer),
                                       [this] {
                                         backend_->install();
                                         return kNull;
                                       },
                                       [this](bool ok) {
                                         // A failed install leaves the flag set, so the page can
                                         // ask again without a new download.
                                         if (ok) holding_package_ = false;
                                       }}));
}

void UpdateService::run_step(std::shared_ptr<Step> step) {
  // Set before the thread starts, so a second request arriving on the main thread is already
  // refused.
  busy_ = true;
  // Detached: a step still running when the window closes must not hold the
  // process open, and the service outlives it.
  std::thread([this, step] {
    CommandOutcome outcome;
    bool ok = false;
    try {
      outcome = step->work();
      ok = true;
    } catch (const std::exception& e) {
      outcome = {false, e.what()};
    } catch (...) {
      outcome = {false, "the updater failed for an unknown reason"};
    }
    // State first, answer last: an answer that at once asks for the next step finds offer_ or
    // holding_package_ up to date and busy_ cleared.
    run_on_main_thread([this, step, ok, outcome = std::move(outcome)] {
      step->done(ok);
      busy_ = false;
      step->answer(outcome);
    });
  }).detach();
}

void UpdateService::push_event(const updater::DownloadEvent& event) {
  if (event.kind == updater::DownloadEventKind::progress) {
    std::lock_guard lock(progress_mutex_);
    // A sum above zero means a flush is posted and has not run yet. Chunks of 1000 and 500 bytes
    // arriving before it runs post one flush, which sends 1500. A chunk of zero length leaves the
    // sum at zero and posts nothing.
    const bool flush_planned = unsent_progress_ > 0;
    unsent_progress_ += event.length;
    if (!flush_planned && unsent_progress_ > 0) run_on_main_thread([this] { flush_progress(); });
    return;
  }
  // Handed over after any planned progress flush, so the page sees the
  // events in the order the download gave them.
  run_on_main_thread([this, detail = download_event_detail(event)] { send_event_(detail); });
}

void UpdateService::flush_progress() {
  std::uint64_t length = 0;
  {
    // The lock covers only taking the sum and resetting it, so the download's thread does not wait
    // while the page is sent its event. The reset also lets the next chunk plan a new flush.
    std::lock_guard lock(progress_mutex_);
    length = unsent_progress_;
    unsent_progress_ = 0;
  }
  if (length > 0) send_event_(download_event_detail({updater::DownloadEventKind::progress, length}));
}

}  // namespace vuvi::desktop
