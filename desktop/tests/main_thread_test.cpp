#include "main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace vuvi::desktop {
namespace {

// Where one handed-over object was used and where it ended.
struct Trace {
  std::thread::id used_on;
  std::thread::id destroyed_on;
};

class Probe {
 public:
  Probe(Trace& trace, std::atomic<std::size_t>& ended, std::size_t total, GMainLoop* loop)
      : trace_(trace), ended_(ended), total_(total), loop_(loop) {}
  ~Probe() {
    trace_.destroyed_on = std::this_thread::get_id();
    if (ended_.fetch_add(1) + 1 == total_) g_main_loop_quit(loop_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  void use() { trace_.used_on = std::this_thread::get_id(); }

 private:
  Trace& trace_;
  std::atomic<std::size_t>& ended_;
  std::size_t total_;
  GMainLoop* loop_;
};

// Page replies are answered on the core's threads while the main loop runs
// the ones answered before: however the two interleave, each reply must be
// both settled and released on the main thread, where alone the WebKit
// objects it holds may be let go.
TEST(UseOnMainThread, ObjectsFromOtherThreadsAreUsedAndDestroyedOnTheMainThread) {
  constexpr std::size_t kWorkers = 4;
  constexpr std::size_t kEach = 5000;
  constexpr std::size_t kTotal = kWorkers * kEach;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::vector<Trace> traces(kTotal);
  std::atomic<std::size_t> ended{0};
  struct Watchdog {
    GMainLoop* loop;
    bool fired = false;
  } watchdog{loop};
  const guint watchdog_source = g_timeout_add_seconds(
      60,
      [](gpointer data) -> gboolean {
        auto* dog = static_cast<Watchdog*>(data);
        dog->fired = true;
        g_main_loop_quit(dog->loop);
        return G_SOURCE_REMOVE;
      },
      &watchdog);

  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (std::size_t i = 0; i < kEach; ++i) {
        const std::size_t slot = w * kEach + i;
        use_on_main_thread(std::make_unique<Probe>(traces[slot], ended, kTotal, loop),
                           [](Probe& probe) { probe.use(); });
      }
    });
  }
  g_main_loop_run(loop);
  for (auto& worker : workers) worker.join();
  if (!watchdog.fired) g_source_remove(watchdog_source);
  // After a timeout, what is still queued runs here, while what it points to is alive.
  while (ended.load() < kTotal && g_main_context_iteration(nullptr, FALSE)) {
  }
  g_main_loop_unref(loop);

  ASSERT_FALSE(watchdog.fired) << ended.load() << " of " << kTotal << " objects ended in time";
  const auto main_thread = std::this_thread::get_id();
  std::size_t used_elsewhere = 0;
  std::size_t destroyed_elsewhere = 0;
  for (const Trace& trace : traces) {
    used_elsewhere += trace.used_on != main_thread ? 1 : 0;
    destroyed_elsewhere += trace.destroyed_on != main_thread ? 1 : 0;
  }
  EXPECT_EQ(used_elsewhere, 0U);
  EXPECT_EQ(destroyed_elsewhere, 0U);
}

}  // namespace
}  // namespace vuvi::desktop
