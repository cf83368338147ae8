/*
 * Checks how download events look to the page and how UpdateService runs check, download and
 * install on an updater backend. The backend is a fake whose steps can be held, made to fail and
 * asked afterwards what they did. The fixture starts a step with a callback and then turns the
 * default GLib main context on the test's own thread until the answer arrives, while page events
 * gather in a vector. On this rest the tests for the order of events, for steps refused out of
 * turn and for what survives a failure.
 */
#include "update_service.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace vuvi::desktop {
namespace {

using updater::DownloadEvent;
using updater::DownloadEventKind;
using updater::UpdateOffer;

TEST(UpdateDownloadEvent, DetailsAsThePageReadsThem) {
  // The event's number goes under contentLength for started and chunkLength for progress, and is
  // left out for finished. Cut to 32 bits, 5000000000 would read 705032704.
  const std::pair<DownloadEvent, std::string> cases[] = {
      {{DownloadEventKind::started, 1048576}, R"({"event":"started","contentLength":1048576})"},
      {{DownloadEventKind::started, 0}, R"({"event":"started","contentLength":0})"},  // length not given
      {{DownloadEventKind::progress, 16384}, R"({"event":"progress","chunkLength":16384})"},
      {{DownloadEventKind::finished, 0}, R"({"event":"finished"})"},
      // Lengths are not cut to 32 bits.
      {{DownloadEventKind::started, 5000000000ULL}, R"({"event":"started","contentLength":5000000000})"},
  };
  for (const auto& [event, expected] : cases) {
    EXPECT_EQ(to_json_text(download_event_detail(event)), expected);
  }
  // JSON text is also a JavaScript expression, so the detail stands in the script as an object
  // literal, without quotes around it.
  EXPECT_EQ(download_event_script(download_event_detail({DownloadEventKind::progress, 7})),
            R"(window.dispatchEvent(new CustomEvent("vuvi-update-download", )"
            R"({detail: {"event":"progress","chunkLength":7}}));)");
}

// An updater whose steps wait until the test lets them go, so the test can
// see what the service does while one runs.
class FakeUpdater : public UpdateBackend {
 public:
  std::optional<UpdateOffer> offer;
  // A non-empty text makes its step throw; an empty one lets it succeed. The mutex guards `held_`
  // alone, so tests change these fields while no step is running.
  std::string check_failure, download_failure, install_failure;
  // 200 chunks of 1000 bytes make the 200000 that the first service test expects, both as
  // contentLength and as the sum of the progress events.
  int chunks = 200;
  std::uint64_t chunk_length = 1000;
  std::vector<std::string> downloaded;  // versions, in order
  int installs = 0;

  // Call it before starting the step: a step that is already past wait() is not stopped. Each hold
  // needs a release(), or the step waits for ever.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      // The lock ends before the notification, so a woken step does not run straight into a mutex
      // that is still held.
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }

  std::optional<UpdateOffer> check() override {
    wait();
    if (!check_failure.empty()) throw std::runtime_error(check_failure);
    return offer;
  }
  void download(const UpdateOffer& o, const std::function<void(const DownloadEvent&)>& on_event) override {
    wait();
    // Recorded before a failure can be thrown, so failed downloads are listed too.
    downloaded.push_back(o.version);
    on_event({DownloadEventKind::started, chunk_length * static_cast<std::uint64_t>(chunks)});
    for (int i = 0; i < chunks; ++i) on_event({DownloadEventKind::progress, chunk_length});
    // A failing download has already sent started and its progress events; what is missing is
    // finished.
    if (!download_failure.empty()) throw std::runtime_error(download_failure);
    on_event({DownloadEventKind::finished, 0});
  }
  void install() override {
    wait();
    if (!install_failure.empty()) throw std::runtime_error(install_failure);
    ++installs;
  }

 private:
  void wait() {
    std::unique_lock lock(mutex_);
    // With the condition, wait returns at once when nothing is held and goes back to sleep after a
    // spurious wake-up.
    released_.wait(lock, [this] { return !held_; });
  }
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
};

class UpdateServiceTest : public ::testing::Test {
 protected:
  struct Answered {
    CommandOutcome outcome;
    std::size_t events_before;  // how many page events had arrived by then
  };

  // Owned by `service` through the unique_ptr below; this pointer is kept so that tests can steer
  // the fake. Members are built in the order declared and destroyed in reverse, so `fake` and
  // `events` must stay above `service`, which uses both.
  FakeUpdater* fake = new FakeUpdater;
  std::vector<Json> events;
  UpdateService service{std::unique_ptr<UpdateBackend>(fake), [this](const Json& detail) { events.push_back(detail); }};

  // The test's thread plays the main thread: it runs the default main loop.
  std::shared_ptr<std::optional<Answered>> call(void (UpdateService::*step)(Answer)) {
    // Shared with the callback, which runs after call() has returned. The optional stays empty
    // until the answer comes.
    auto slot = std::make_shared<std::optional<Answered>>();
    (service.*step)([this, slot](CommandOutcome outcome) { *slot = Answered{std::move(outcome), events.size()}; });
    return slot;
  }
  Answered wait_for(const std::shared_ptr<std::optional<Answered>>& slot) {
    // The loop iterates without blocking, so this deadline is checked even when no event is
    // pending; a blocking turn could sleep past it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!*slot && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
    // Thrown because gtest's ASSERT macros cannot be used in a function that returns a value.
    if (!*slot) throw std::runtime_error("no answer within 10 s");
    return **slot;
  }
  Answered run(void (UpdateService::*step)(Answer)) { return wait_for(call(step)); }

  static UpdateOffer offer_of(std::string version) {
    return {std::move(version), "Faster sweeps", "2026-08-20", "http://127.0.0.1:1/p.tar.gz", "sig"};
  }
};

TEST_F(UpdateServiceTest, ChecksDownloadsWithEventsInOrderAndInstalls) {
  EXPECT_EQ(run(&UpdateService::check).outcome.text, "null");  // nothing newer on offer

  fake->offer = offer_of("0.1.46");
  Answered found = run(&UpdateService::check);
  ASSERT_TRUE(found.outcome.ok);
  // The last two values given in offer_of() do not appear: the page is told version, notes and
  // date.
  EXPECT_EQ(found.outcome.text, R"({"version":"0.1.46","notes":"Faster sweeps","date":"2026-08-20"})");

  Answered downloaded = run(&UpdateService::download);
  ASSERT_TRUE(downloaded.outcome.ok) << downloaded.outcome.text;
  EXPECT_EQ(downloaded.outcome.text, "null");
  EXPECT_EQ(fake->downloaded, std::vector<std::string>{"0.1.46"});
  // started first, finished last, every chunk counted once, and all of it
  // before the download's promise settles.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(to_json_text(events.front()), R"({"event":"started","contentLength":200000})");
  EXPECT_EQ(to_json_text(events.back()), R"({"event":"finished"})");
  std::uint64_t sum = 0;
  // Skips the first and last events. The number of progress events is left open and just their sum
  // is checked, so the service may join several chunks into one event.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i]["event"], "progress") << to_json_text(events[i]);
    sum += events[i]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(sum, 200000u);
  // events_before was taken as the answer arrived; a smaller number would mean that the promise
  // settled ahead of an event.
  EXPECT_EQ(downloaded.events_before, events.size());

  EXPECT_EQ(run(&UpdateService::install).outcome.text, "null");
  EXPECT_EQ(fake->installs, 1);
  // Installed: nothing is held any more.
  Answered again = run(&UpdateService::install);
  EXPECT_FALSE(again.outcome.ok);
  EXPECT_EQ(again.outcome.text, "there is no downloaded update to install");
}

TEST_F(UpdateServiceTest, RefusesStepsOutOfOrderOrWhileOneRuns) {
  Answered download = run(&UpdateService::download);
  EXPECT_FALSE(download.outcome.ok);
  EXPECT_EQ(download.outcome.text, "there is no update to download: no check has found one");
  EXPECT_EQ(run(&UpdateService::install).outcome.text, "there is no downloaded update to install");

  fake->offer = offer_of("0.1.46");
  // Held before the check starts, so it is certain to be still running while the loop below makes
  // its calls.
  fake->hold();
  auto first = call(&UpdateService::check);
  // These answers must come while the first check is blocked, so a second step is turned away at
  // once and not queued behind it.
  for (auto step : {&UpdateService::check, &UpdateService::download, &UpdateService::install}) {
    Answered refused = run(step);
    EXPECT_FALSE(refused.outcome.ok);
    EXPECT_EQ(refused.outcome.text, "an update check, download or install is already running");
  }
  fake->release();
  EXPECT_TRUE(wait_for(first).outcome.ok);
  // Free again once the running step has answered.
  EXPECT_TRUE(run(&UpdateService::download).outcome.ok);
}

TEST_F(UpdateServiceTest, FailuresPassTheUpdatersTextAndKeepWhatWasThere) {
  fake->offer = offer_of("0.1.46");
  ASSERT_TRUE(run(&UpdateService::check).outcome.ok);
  ASSERT_TRUE(run(&UpdateService::download).outcome.ok);

  // A failed check keeps the last offer; a failed download keeps the package
  // the updater already held, so it can still be installed.
  fake->check_failure = "the release manifest could not be fetched (timeout)";
  Answered check = run(&UpdateService::check);
  EXPECT_FALSE(check.outcome.ok);
  EXPECT_EQ(check.outcome.text, "the release manifest could not be fetched (timeout)");

  fake->download_failure = "the update package does not match its signature";
  Answered download = run(&UpdateService::download);
  EXPECT_FALSE(download.outcome.ok);
  EXPECT_EQ(download.outcome.text, "the update package does not match its signature");
  // The second entry shows that the download went ahead with the offer from the first check,
  // although the check just before it had failed.
  EXPECT_EQ(fake->downloaded, (std::vector<std::string>{"0.1.46", "0.1.46"}));

  fake->install_failure = "the package installer refused the package";
  EXPECT_EQ(run(&UpdateService::install).outcome.text, "the package installer refused the package");
  // The same install now succeeds without a new download, so the refused attempt must have left
  // the package in place.
  fake->install_failure.clear();
  EXPECT_EQ(run(&UpdateService::install).outcome.text, "null");

  // A check that finds nothing withdraws the offer.
  fake->check_failure.clear();
  fake->offer.reset();
  EXPECT_EQ(run(&UpdateService::check).outcome.text, "null");
  EXPECT_EQ(run(&UpdateService::download).outcome.text, "there is no update to download: no check has found one");
}

}  // namespace
}  // namespace vuvi::desktop
