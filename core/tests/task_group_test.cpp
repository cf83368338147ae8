#include "runtime/task_group.hpp"

#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "runtime/runtime.hpp"
#include "vuvi/command_table.hpp"

namespace vuvi {
namespace {

using namespace std::chrono_literals;

struct Counts {
  std::atomic<int> finished{0};  // slept their full time
  std::atomic<int> aborted{0};   // woken by a cancellation
};

asio::awaitable<void> sleeper(std::chrono::milliseconds how_long, Counts& counts) {
  asio::steady_timer timer(co_await asio::this_coro::executor, how_long);
  try {
    co_await timer.async_wait(asio::use_awaitable);
    ++counts.finished;
  } catch (const asio::system_error& e) {
    if (e.code() == asio::error::operation_aborted) ++counts.aborted;
    throw;
  }
}

// What the waiter saw: how it ended and how many tasks had ended by then.
struct WaitEnd {
  std::string how;
  int ended_by_then = 0;
};

asio::awaitable<WaitEnd> start_and_wait(int tasks, std::chrono::milliseconds each, Counts& counts,
                                        std::promise<void>* started = nullptr) {
  TaskGroup group(co_await asio::this_coro::executor);
  for (int i = 0; i < tasks; ++i) group.spawn(sleeper(each, counts));
  if (started) started->set_value();
  std::string how = "done";
  try {
    co_await group.wait();
  } catch (const asio::system_error& e) {
    how = e.code() == asio::error::operation_aborted ? "aborted" : e.what();
  }
  co_return WaitEnd{how, counts.finished + counts.aborted};
}

TEST(TaskGroup, WaitsForEveryTask) {
  Counts counts;
  auto end = asio::co_spawn(Runtime::instance().make_strand(), start_and_wait(20, 50ms, counts), asio::use_future).get();
  EXPECT_EQ(end.how, "done");
  EXPECT_EQ(end.ended_by_then, 20);
  EXPECT_EQ(counts.finished, 20);
}

// A cancelled waiter cancels its tasks, and still waits for all of them (they
// may use its locals) before it fails.
TEST(TaskGroup, CancellingTheWaiterCancelsEveryTask) {
  Counts counts;
  auto strand = Runtime::instance().make_strand();
  asio::cancellation_signal cancel;
  std::promise<void> started;
  auto started_future = started.get_future();
  const auto t0 = std::chrono::steady_clock::now();
  auto end = asio::co_spawn(strand, start_and_wait(50, 30s, counts, &started),
                            asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
  started_future.wait();
  std::this_thread::sleep_for(50ms);
  asio::post(strand, [&] { cancel.emit(asio::cancellation_type::terminal); });

  WaitEnd result = end.get();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  EXPECT_EQ(result.how, "aborted");
  EXPECT_EQ(result.ended_by_then, 50);
  EXPECT_EQ(counts.aborted, 50);
  EXPECT_EQ(counts.finished, 0);
}

// The command's own cancel reaches what it waits on.
TEST(CommandCancel, EndsARunningCommandWithItsOwnText) {
  std::promise<CommandOutcome> answered;
  auto outcome = answered.get_future();
  // Waits up to 40 s for a lock nothing will ever report: nothing answers there.
  CommandCancel cancel =
      call_command_text("wait_sd_locked", R"({"address":"127.0.0.1","expected":true})",
                        [&](CommandOutcome o) { answered.set_value(std::move(o)); });
  EXPECT_EQ(outcome.wait_for(300ms), std::future_status::timeout);
  cancel();
  ASSERT_EQ(outcome.wait_for(5s), std::future_status::ready);
  CommandOutcome o = outcome.get();
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.text, "command `wait_sd_locked` was cancelled");
  cancel();  // once it has ended: nothing happens
}

}  // namespace
}  // namespace vuvi
