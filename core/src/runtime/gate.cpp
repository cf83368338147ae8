#include "runtime/gate.hpp"

#include <asio/use_awaitable.hpp>

namespace vuvi {

Gate::Gate(const asio::any_io_executor& executor, std::size_t width)
    : width_(width), places_(executor, width) {}

asio::awaitable<Gate::Pass> Gate::enter() {
  co_await places_.async_send(asio::error_code{}, 0, asio::use_awaitable);
  co_return Pass(this);
}

void Gate::leave() {
  // Freeing a place lets the longest-waiting sender into the buffer.
  places_.try_receive([](asio::error_code, int) {});
}

}  // namespace vuvi
