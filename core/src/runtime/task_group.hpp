#pragma once
// Starts many tasks at once and waits until every one has ended, without
// holding a thread. A task that throws simply counts as ended.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <atomic>
#include <memory>

namespace vuvi {

class TaskGroup {
 public:
  explicit TaskGroup(const asio::any_io_executor& executor);

  // Starts `task` on a strand of its own.
  void spawn(asio::awaitable<void> task);

  // Waits for every task spawned so far; call once, after the last spawn.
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
  std::shared_ptr<State> state_;
};

}  // namespace vuvi
