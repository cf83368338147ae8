#include "runtime/runtime.hpp"

#include <algorithm>
#include <thread>

namespace vuvi {

namespace {
// Commands mostly wait on the network; a few extra threads keep a slow
// handler from holding up the rest on small machines.
constexpr unsigned kMinWorkerThreads = 4;
// Gateway probes send up to 128 blocking ICMP echoes at once.
constexpr unsigned kBlockingThreads = 128;

unsigned worker_thread_count() {
  return std::max(kMinWorkerThreads, std::thread::hardware_concurrency());
}
}  // namespace

Runtime::Runtime() : workers_(worker_thread_count()) {}

asio::thread_pool& Runtime::blocking() {
  std::call_once(blocking_once_, [this] { blocking_ = std::make_unique<asio::thread_pool>(kBlockingThreads); });
  return *blocking_;
}

// The runtime lives until process exit; its pools are joined by their own
// destructors.
Runtime::~Runtime() = default;

Runtime& Runtime::instance() {
  // Function-local statics are initialised exactly once, even when the first
  // callers race. The runtime is deliberately leaked: worker threads may
  // still be finishing background work while static destructors run.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

}  // namespace vuvi
