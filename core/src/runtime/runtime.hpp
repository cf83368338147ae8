#pragma once
// The process-wide task runtime: a pool of worker threads for coroutine tasks
// and a separate pool for blocking system calls.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace vuvi {

class Runtime {
 public:
  // Created on first use; concurrent first callers all get the one instance.
  static Runtime& instance();

  asio::thread_pool& workers() { return workers_; }
  // Started on first use: most processes (vuvictl calls) never block.
  asio::thread_pool& blocking();

  // A fresh strand on the worker pool: one task's sub-operations run one at a
  // time, so cancellation and completion never race inside that task.
  asio::strand<asio::thread_pool::executor_type> make_strand() {
    return asio::make_strand(workers_.get_executor());
  }

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

 private:
  Runtime();
  ~Runtime();
  asio::thread_pool workers_;
  std::once_flag blocking_once_;
  std::unique_ptr<asio::thread_pool> blocking_;
};

// Starts a task on its own strand. `done` receives the exception, if any, so a
// failing background task is never silently lost.
template <typename Awaitable>
void spawn_task(Awaitable&& task, std::function<void(std::exception_ptr)> done) {
  asio::co_spawn(Runtime::instance().make_strand(), std::forward<Awaitable>(task),
                 [done = std::move(done)](std::exception_ptr e) { done(e); });
}

// Runs a blocking function on the blocking pool and resumes the caller with
// its result.
template <typename Fn>
auto run_blocking(Fn fn) -> asio::awaitable<decltype(fn())>;

}  // namespace vuvi

#include "runtime/runtime_blocking.ipp"
