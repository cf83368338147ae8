/*
 * Runs child coroutines on separate strands and lets one waiter sleep until they have ended.
 * Waiter and children each hold a share of one counter, and whoever gives up the last share
 * finishes the group: a child sends a message on `all_done`, the waiter just returns. A cancelled
 * waiter passes the cancellation on and still waits for that message before it throws.
 */
#include "runtime/task_group.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <tuple>

#include "runtime/runtime.hpp"

namespace vuvi {

TaskGroup::TaskGroup(const asio::any_io_executor& executor) : state_(std::make_shared<State>(executor)) {}

void TaskGroup::State::one_ended() {
  // fetch_sub returns the old count, so 1 means this was the last share. The channel buffers one
  // message, so the send succeeds even if the waiter is not receiving yet.
  if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) all_done.try_send(asio::error_code{}, 0);
}

void TaskGroup::spawn(asio::awaitable<void> task) {
  // Counted before the start, since the child may end on another thread before co_spawn returns.
  state_->pending.fetch_add(1, std::memory_order_relaxed);
  Child child{Runtime::instance().make_strand(), std::make_shared<asio::cancellation_signal>()};
  asio::co_spawn(child.strand, std::move(task),
                 asio::bind_cancellation_slot(child.cancel->slot(),
                                              [state = state_, cancel = child.cancel](std::exception_ptr) {
                                                state->one_ended();
                                              }));
  children_.push_back(std::move(child));
}

void TaskGroup::cancel_children() {
  for (const Child& child : children_) {
    asio::post(child.strand, [cancel = child.cancel] { cancel->emit(asio::cancellation_type::terminal); });
  }
}

asio::awaitable<void> TaskGroup::wait() {
  // Gives up the waiter's own share. With two tasks still running the count goes from 3 to 2 and
  // the wait goes on; from 1 to 0 means they have ended already and no message will come.
  if (state_->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) co_return;

  // A cancelled wait must still wait for the tasks to end, so it reads the
  // cancellation from the error instead of having co_await throw it.
  const bool threw_if_cancelled = co_await asio::this_coro::throw_if_cancelled();
  co_await asio::this_coro::throw_if_cancelled(false);
  asio::error_code error;
  if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
    error = asio::error::operation_aborted;  // cancelled while the tasks were being started
  } else {
    std::tie(error, std::ignore) =
        co_await state_->all_done.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  }
  if (error) {
    // The aborted receive took no message, so the one from the last child is still to come.
    cancel_children();
    // Not cancellable: the tasks may still use the waiter's locals.
    co_await state_->all_done.async_receive(
        asio::bind_cancellation_slot(asio::cancellation_slot(), asio::experimental::as_tuple(asio::use_awaitable)));
  }
  co_await asio::this_coro::throw_if_cancelled(threw_if_cancelled);
  if (error) throw asio::system_error(asio::error::operation_aborted);
}

}  // namespace vuvi
