#pragma once
// A counting gate: at most `width` holders at once; later arrivals wait their
// turn without holding a thread.
#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <cstddef>

namespace vuvi {

class Gate {
 public:
  class Pass {
   public:
    explicit Pass(Gate* gate) : gate_(gate) {}
    Pass(Pass&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    Pass& operator=(Pass&&) = delete;
    ~Pass() {
      if (gate_) gate_->leave();
    }

   private:
    Gate* gate_;
  };

  Gate(const asio::any_io_executor& executor, std::size_t width);

  // Waits for a free place; the place is given back when the Pass is destroyed.
  asio::awaitable<Pass> enter();

  std::size_t width() const { return width_; }

 private:
  void leave();

  std::size_t width_;
  // Each buffered message is one occupied place.
  asio::experimental::concurrent_channel<void(asio::error_code, int)> places_;
};

}  // namespace vuvi
