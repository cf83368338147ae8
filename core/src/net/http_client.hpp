#pragma once
// Plain-HTTP access to drones. One shared client per process; scans make their
// own with a longer limit. Requests are coroutines; none holds a thread while
// it waits on the network.
#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vuvi {

struct HttpResponse {
  long status = 0;
  std::string body;  // raw bytes as received
};

// A request that did not complete. what() is the client's error text, for
// example "error sending request for url (http://10.0.0.7:5050/hkey)".
class HttpError : public std::runtime_error {
 public:
  explicit HttpError(const std::string& text) : std::runtime_error(text) {}
};

class HttpClient {
 public:
  using Limit = std::chrono::milliseconds;

  // Every request's total limit unless the request sets its own.
  static constexpr Limit kSharedLimit{5000};
  static constexpr Limit kScanLimit{10000};

  // The most body bytes a request takes unless it names its own bound (each
  // drone request names the one that fits its answer). A longer body ends the
  // exchange while it arrives, as a body error.
  static constexpr std::size_t kDefaultBodyLimit = 64 * 1024;

  // The one shared client; created on first use, also when first uses race.
  static HttpClient& shared();

  // A client of its own for one scan or sweep, with the scan's 10 s limit.
  static std::unique_ptr<HttpClient> make_scanning();

  explicit HttpClient(std::optional<Limit> total_limit);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET `url`; `limit` replaces the client's own total limit for this request.
  // Throws HttpError when the exchange does not complete, also when the body
  // grows past `body_limit` bytes ("request or response body error for url
  // (...)"); any status counts as an answer. Cancelling the awaiting task
  // aborts the transfer.
  asio::awaitable<HttpResponse> get(std::string url, std::optional<Limit> limit = std::nullopt,
                                    std::size_t body_limit = kDefaultBodyLimit);

  // GET `url` and return the answer's status as soon as its status line and
  // headers are in; the body is never read and the connection is dropped.
  // Throws HttpError when no answer arrives; any status counts as an answer.
  asio::awaitable<long> get_answer_status(std::string url, std::optional<Limit> limit = std::nullopt);

  // GET and decode the body as UTF-8 text.
  asio::awaitable<std::string> get_text(std::string url, std::optional<Limit> limit = std::nullopt,
                                        std::size_t body_limit = kDefaultBodyLimit);

  // POST `body` as it is, with no content type or other header of the core's
  // own; otherwise the same as get().
  asio::awaitable<HttpResponse> post(std::string url, std::string body, std::optional<Limit> limit = std::nullopt,
                                     std::size_t body_limit = kDefaultBodyLimit);

  std::optional<Limit> total_limit() const;

 private:
  struct Engine;
  std::shared_ptr<Engine> engine_;

  // GET without a body, POST with one; `answer_only` ends the exchange once
  // the answer's headers are in.
  asio::awaitable<HttpResponse> send(std::string url, std::optional<std::string> body, std::optional<Limit> limit,
                                     std::size_t body_limit, bool answer_only = false);
};

}  // namespace vuvi
