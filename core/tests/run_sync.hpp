#pragma once
// Runs a coroutine on the core runtime and waits for it, for tests.
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "runtime/runtime.hpp"

namespace vuvi::test {

template <typename T>
T run_sync(asio::awaitable<T> task) {
  return asio::co_spawn(Runtime::instance().make_strand(), std::move(task), asio::use_future).get();
}

}  // namespace vuvi::test
