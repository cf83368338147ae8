#pragma once
// Starts many tasks at once and waits until every one has ended, without
// holding a thread. A task that throws simply counts as ended. When the task
// waiting on the group is cancelled (its command was), every task of the group
// is cancelled too.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <memory>
#include <vector>

namespace vuvi {

class TaskGroup {
 public:
  explicit TaskGroup(const asio::any_io_executor& executor);

  // Starts `task` on a strand of its own. Called by the waiting task only.
  void spawn(asio::awaitable<void> task);

  // Waits for every task spawned so far; call once, after the last spawn. If
  // the waiting task is cancelled meanwhile, the group's tasks are cancelled,
  // and once all of them have ended (they may hold references to the waiter's
  // locals) the wait fails with asio's operation_aborted.
  asio::awaitable<void> wait();

 private:
  struct State {
    // Starts at one: the waiter's own share, so the count cannot reach zero
    // while tasks are still being spawned.
    std::atomic<std::size_t> pending{1};
    asio::experimental::concurrent_channel<void(asio::error_code, int)> all_done;
    explicit State(const asio::any_io_executor& executor) : all_done(executor, 1) {}
    void one_ended();
  };
  // A task's strand and the signal that cancels it; the signal is emitted on
  // that strand, as asio wants.
  struct Child {
    asio::strand<asio::thread_pool::executor_type> strand;
    std::shared_ptr<asio::cancellation_signal> cancel;
  };
  void cancel_children();

  std::shared_ptr<State> state_;
  std::vector<Child> children_;
};

}  // namespace vuvi
