#include "net/http_client.hpp"

#include <curl/curl.h>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/http_error_text.hpp"
#include "runtime/text.hpp"

namespace vuvi {

namespace {

constexpr long kMaxRedirects = 10;
// The connection pool must hold at least as many connections as run at once,
// or curl closes and reopens them under load.
constexpr long kMaxPooledConnections = 2048;
// Upper bound on one wait of the transfer thread; a wake-up cuts it short.
constexpr int kPollWaitMs = 1000;

void ensure_curl_global_init() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

struct Outcome {
  std::optional<std::string> error;
  HttpResponse response;
};

// One transfer, owned by the transfer thread while it runs.
struct Transfer {
  std::uint64_t id = 0;
  CURL* easy = nullptr;
  CURLU* url = nullptr;
  std::string url_text;  // the parsed URL as written in error texts; empty when invalid
  HttpResponse response;
  bool body_started = false;  // the final answer's headers are in: later failures are body errors
  std::size_t body_limit = 0;  // the most body bytes taken; more ends the transfer
  bool answer_only = false;   // stop once the final answer's headers are in
  bool answered = false;      // stopped there on purpose: not a failure
  bool location_seen = false;  // the answer being read names a redirect target
  std::function<void(Outcome)> complete;
  curl_slist* headers = nullptr;  // only requests that change curl's default headers

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (url) curl_url_cleanup(url);
    if (headers) curl_slist_free_all(headers);
  }
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->body_started = true;
  const size_t n = size * count;
  // Past its bound the body is cut off here, before it is kept: curl ends the
  // transfer with a write error, which reads as a body error.
  if (n > t->body_limit - t->response.body.size()) return 0;
  t->response.body.append(data, n);
  return n;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->location_seen = false;  // a new answer's status line
  } else if (starts_with_ignoring_case(line, "location:")) {
    t->location_seen = true;
  } else if (line == "\r\n" || line == "\n") {
    // End of one answer's headers. Interim (1xx) answers and redirects that
    // will be followed are not the answer whose body we read.
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    bool redirected = code >= 300 && code < 400 && t->location_seen;
    if (code >= 200 && !redirected) {
      t->body_started = true;
      if (t->answer_only) {
        // Answered: anything but the full count ends the transfer here.
        t->answered = true;
        t->response.status = code;
        return 0;
      }
    }
  }
  return size * count;
}

}  // namespace

struct HttpClient::Engine : std::enable_shared_from_this<Engine> {
  std::optional<Limit> limit;
  CURLM* multi = nullptr;
  std::thread thread;

  std::mutex mutex;  // guards the hand-over queues below
  std::vector<std::unique_ptr<Transfer>> incoming;
  std::vector<std::uint64_t> cancelled;
  bool stopping = false;

  std::atomic<std::uint64_t> next_id{1};
  std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> active;  // transfer thread only

  explicit Engine(std::optional<Limit> total_limit) : limit(total_limit) {
    ensure_curl_global_init();
    multi = curl_multi_init();
    if (!multi) throw std::runtime_error("curl_multi_init failed");
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kMaxPooledConnections);
  }

  ~Engine() { curl_multi_cleanup(multi); }

  void start() {
    thread = std::thread([self = shared_from_this()] { self->run(); });
  }

  void stop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    curl_multi_wakeup(multi);
    if (thread.joinable()) thread.join();
  }

  void submit(std::unique_ptr<Transfer> t) {
    {
      std::lock_guard lock(mutex);
      incoming.push_back(std::move(t));
    }
    curl_multi_wakeup(multi);
  }

  void cancel(std::uint64_t id) {
    {
      std::lock_guard lock(mutex);
      cancelled.push_back(id);
    }
    curl_multi_wakeup(multi);
  }

  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> new_transfers;
      std::vector<std::uint64_t> to_cancel;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        new_transfers.swap(incoming);
        to_cancel.swap(cancelled);
      }
      for (auto& t : new_transfers) {
        curl_multi_add_handle(multi, t->easy);
        active.emplace(t->id, std::move(t));
      }
      for (auto id : to_cancel) {
        auto it = active.find(id);
        if (it == active.end()) continue;  // already finished
        finish(it, http_error_text(HttpErrorKind::Sending, it->second->url_text));
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        CURLcode code = msg->data.result;
        auto it = active.find(t->id);
        if (t->answered) {
          finish(it, std::nullopt);
        } else if (code == CURLE_OK) {
          curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &t->response.status);
          finish(it, std::nullopt);
        } else {
          finish(it, failure_text(code, *t));
        }
      }
      curl_multi_poll(multi, nullptr, 0, kPollWaitMs, nullptr);
    }
    // Shutting down: whatever is still running ends as not sent.
    while (!active.empty()) {
      auto it = active.begin();
      finish(it, http_error_text(HttpErrorKind::Sending, it->second->url_text));
    }
    for (auto& t : incoming) t->complete({http_error_text(HttpErrorKind::Sending, t->url_text), {}});
    incoming.clear();
  }

  std::string failure_text(CURLcode code, const Transfer& t) {
    std::string url = t.url_text;
    char* effective = nullptr;
    if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective &&
        !url.empty()) {
      url = effective;
    }
    return http_error_text(classify_curl_failure(code, t.body_started), url);
  }

  void finish(std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>>::iterator it,
              std::optional<std::string> error) {
    std::unique_ptr<Transfer> t = std::move(it->second);
    active.erase(it);
    curl_multi_remove_handle(multi, t->easy);
    Outcome outcome{std::move(error), std::move(t->response)};
    t->complete(std::move(outcome));
  }

  // Builds the transfer for `url`; a URL that does not parse, or is not plain
  // or secure HTTP, completes at once with the builder error.
  std::unique_ptr<Transfer> make_transfer(const std::string& url_in, const std::optional<std::string>& post_body,
                                          std::optional<Limit> own_limit, std::size_t body_limit, bool answer_only,
                                          std::optional<std::string>& builder_error) {
    auto t = std::make_unique<Transfer>();
    t->id = next_id++;
    t->body_limit = body_limit;
    t->answer_only = answer_only;
    t->url = curl_url();
    t->easy = curl_easy_init();
    if (!t->url || !t->easy) {
      builder_error = std::string(kind_text(HttpErrorKind::Builder));
      return t;
    }
    if (curl_url_set(t->url, CURLUPART_URL, url_in.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
      builder_error = std::string(kind_text(HttpErrorKind::Builder));
      return t;
    }
    char* normalised = nullptr;
    if (curl_url_get(t->url, CURLUPART_URL, &normalised, 0) == CURLUE_OK) {
      t->url_text = normalised;
      curl_free(normalised);
    }
    char* scheme = nullptr;
    std::string scheme_text;
    if (curl_url_get(t->url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
      scheme_text = scheme;
      curl_free(scheme);
    }
    if (scheme_text != "http" && scheme_text != "https") {
      builder_error = http_error_text(HttpErrorKind::Builder, t->url_text);
      return t;
    }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_CURLU, t->url);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    if (auto chosen = own_limit ? own_limit : limit) {
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(chosen->count()));
    }
    if (post_body) {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
      curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, post_body->data());
      // No content type of our own, and no "100-continue" round trip that
      // small drone servers do not answer.
      t->headers = curl_slist_append(t->headers, "Content-Type:");
      t->headers = curl_slist_append(t->headers, "Expect:");
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    }
    return t;
  }
};

HttpClient::HttpClient(std::optional<Limit> total_limit) {
  try {
    engine_ = std::make_shared<Engine>(total_limit);
  } catch (const std::exception&) {
    // The client must always exist: fall back to default settings.
    engine_ = std::make_shared<Engine>(std::nullopt);
  }
  engine_->start();
}

HttpClient::~HttpClient() { engine_->stop(); }

std::optional<HttpClient::Limit> HttpClient::total_limit() const { return engine_->limit; }

HttpClient& HttpClient::shared() {
  // Initialised exactly once; racing first callers wait for it. Leaked on
  // purpose so that tasks still running at exit never see it destroyed.
  static HttpClient* client = new HttpClient(kSharedLimit);
  return *client;
}

std::unique_ptr<HttpClient> HttpClient::make_scanning() {
  return std::make_unique<HttpClient>(kScanLimit);
}

asio::awaitable<HttpResponse> HttpClient::get(std::string url, std::optional<Limit> limit, std::size_t body_limit) {
  co_return co_await send(std::move(url), std::nullopt, limit, body_limit);
}

asio::awaitable<HttpResponse> HttpClient::post(std::string url, std::string body, std::optional<Limit> limit,
                                               std::size_t body_limit) {
  co_return co_await send(std::move(url), std::move(body), limit, body_limit);
}

asio::awaitable<long> HttpClient::get_answer_status(std::string url, std::optional<Limit> limit) {
  // The body is never read, so no bound of its own.
  HttpResponse answer = co_await send(std::move(url), std::nullopt, limit, 0, true);
  co_return answer.status;
}

asio::awaitable<HttpResponse> HttpClient::send(std::string url, std::optional<std::string> body,
                                               std::optional<Limit> limit, std::size_t body_limit,
                                               bool answer_only) {
  auto initiate = [this, &url, &body, limit, body_limit, answer_only](auto handler) {
    using Handler = decltype(handler);
    struct Pending {
      Handler handler;
      asio::cancellation_slot slot;
    };
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto executor = asio::get_associated_executor(handler);
    auto pending = std::make_shared<Pending>(Pending{std::move(handler), slot});

    std::optional<std::string> builder_error;
    auto transfer = engine_->make_transfer(url, body, limit, body_limit, answer_only, builder_error);
    transfer->complete = [pending, executor](Outcome outcome) {
      // Back on the caller's executor (a strand), where the slot is touched.
      asio::post(executor, [pending, outcome = std::move(outcome)]() mutable {
        if (pending->slot.is_connected()) pending->slot.clear();
        std::move(pending->handler)(std::move(outcome));
      });
    };
    if (builder_error) {
      transfer->complete({std::move(builder_error), {}});
      return;
    }
    if (slot.is_connected()) {
      slot.assign([weak = std::weak_ptr<Engine>(engine_), id = transfer->id](asio::cancellation_type) {
        if (auto engine = weak.lock()) engine->cancel(id);
      });
    }
    engine_->submit(std::move(transfer));
  };
  Outcome outcome =
      co_await asio::async_initiate<const asio::use_awaitable_t<>, void(Outcome)>(initiate, asio::use_awaitable);
  if (outcome.error) throw HttpError(*outcome.error);
  co_return std::move(outcome.response);
}

asio::awaitable<std::string> HttpClient::get_text(std::string url, std::optional<Limit> limit,
                                                  std::size_t body_limit) {
  HttpResponse response = co_await get(std::move(url), limit, body_limit);
  co_return decode_utf8_lossy(response.body);
}

}  // namespace vuvi
