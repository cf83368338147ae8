/*
 * Fetches a drone's identity key over HTTP with one retry, treating an HttpError and a body
 * without a key alike. The first valid key ends the loop; other exceptions pass on to the caller.
 */
#include "discovery/identity_probe.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "discovery/identity_key.hpp"

namespace vuvi {

namespace {
constexpr int kIdentityAttempts = 2;
}  // namespace

asio::awaitable<std::optional<std::string>> fetch_identity_key(HttpClient& client, const std::string& hkey_url,
                                                               std::optional<HttpClient::Limit> limit) {
  for (int attempt = 0; attempt < kIdentityAttempts; ++attempt) {
    // Pausing only before the retry means neither a first success nor the final failure has to
    // wait.
    if (attempt > 0) {
      asio::steady_timer pause(co_await asio::this_coro::executor, kIdentityRetryPause);
      co_await pause.async_wait(asio::use_awaitable);
    }
    try {
      HttpResponse answer = co_await client.get(hkey_url, limit, kIdentityBodyLimit);
      if (auto key = identity_key_from_body(answer.body)) co_return key;
    } catch (const HttpError&) {
      // A failed exchange is just a failed attempt; its text is never shown.
    }
  }
  co_return std::nullopt;
}

}  // namespace vuvi
