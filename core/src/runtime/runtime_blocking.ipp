// Included by runtime.hpp only.
#include <asio/use_awaitable.hpp>
#include <type_traits>

namespace vuvi {

template <typename Fn>
auto run_blocking(Fn fn) -> asio::awaitable<decltype(fn())> {
  using Result = decltype(fn());
  // co_spawn with use_awaitable resumes us on our own executor afterwards.
  if constexpr (std::is_void_v<Result>) {
    co_await asio::co_spawn(
        Runtime::instance().blocking(),
        [fn = std::move(fn)]() mutable -> asio::awaitable<void> {
          fn();
          co_return;
        },
        asio::use_awaitable);
  } else {
    co_return co_await asio::co_spawn(
        Runtime::instance().blocking(),
        [fn = std::move(fn)]() mutable -> asio::awaitable<Result> { co_return fn(); },
        asio::use_awaitable);
  }
}

}  // namespace vuvi
