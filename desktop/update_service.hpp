#pragma once
// The updater behind the interface's update banner: check, download with
// progress pushed to the page, install. Each step blocks, so it runs on a
// thread of its own, one step at a time; answers and download events reach
// the page from the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "page_reply.hpp"
#include "updater.hpp"
#include "vuvi/json_text.hpp"

namespace vuvi::desktop {

// The window event that carries each download event as its `detail`.
inline constexpr char kUpdateDownloadEvent[] = "vuvi-update-download";

// The page's view of one download event: {event: "started", contentLength},
// {event: "progress", chunkLength} or {event: "finished"}.
Json download_event_detail(const updater::DownloadEvent& event);

// The script that hands `detail` to the page's listeners. Built from JSON
// text only, so nothing in the detail can become script.
std::string download_event_script(const Json& detail);

// What the service asks of the updater; each call blocks.
class UpdateBackend {
 public:
  virtual ~UpdateBackend() = default;
  virtual std::optional<updater::UpdateOffer> check() = 0;
  virtual void download(const updater::UpdateOffer& offer,
                        const std::function<void(const updater::DownloadEvent&)>& on_event) = 0;
  virtual void install() = 0;
};

// The real updater with `config`, made on first use (on a step's thread).
std::unique_ptr<UpdateBackend> make_updater_backend(updater::UpdaterConfig config);

// Main thread only; kept for the life of the process.
class UpdateService {
 public:
  // Receives each download event's detail on the main thread.
  using EventSink = std::function<void(const Json& detail)>;

  UpdateService(std::unique_ptr<UpdateBackend> backend, EventSink send_event);
  ~UpdateService() = default;
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  // Answers {version, notes, date} of the newer release on offer, or null.
  void check(Answer answer);
  // Downloads and verifies the offer of the last check; answers null once
  // the package is held.
  void download(Answer answer);
  // Installs the held package; answers null, after which restart_app starts it.
  void install(Answer answer);

 private:
  struct Step;

  bool refuse_while_busy(const Answer& answer);
  void run_step(std::shared_ptr<Step> step);

  // From the download's thread.
  void push_event(const updater::DownloadEvent& event);
  void flush_progress();

  // Used by one step's thread at a time: steps never overlap.
  std::unique_ptr<UpdateBackend> backend_;
  EventSink send_event_;
  bool busy_ = false;
  std::optional<updater::UpdateOffer> offer_;
  bool holding_package_ = false;

  // Progress chunks not yet sent, summed: one page event per main loop turn
  // rather than one per network read.
  std::mutex progress_mutex_;
  std::uint64_t unsent_progress_ = 0;
};

}  // namespace vuvi::desktop
