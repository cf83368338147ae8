#include "runtime/task_group.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include "runtime/runtime.hpp"

namespace vuvi {

TaskGroup::TaskGroup(const asio::any_io_executor& executor) : state_(std::make_shared<State>(executor)) {}

void TaskGroup::State::one_ended() {
  if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) all_done.try_send(asio::error_code{}, 0);
}

void TaskGroup::spawn(asio::awaitable<void> task) {
  state_->pending.fetch_add(1, std::memory_order_relaxed);
  asio::co_spawn(Runtime::instance().make_strand(), std::move(task),
                 [state = state_](std::exception_ptr) { state->one_ended(); });
}

asio::awaitable<void> TaskGroup::wait() {
  if (state_->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) co_return;
  co_await state_->all_done.async_receive(asio::use_awaitable);
}

}  // namespace vuvi
