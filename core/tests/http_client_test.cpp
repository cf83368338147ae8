/*
 * Runs the HTTP client against local servers that play scripted answers, and checks bodies, error
 * texts, time limits, body bounds, connection reuse and cancellation. Tests pick an answer by its
 * path on the server shared through server(); those that count connections or need large bodies
 * start their own. run_sync drives a request coroutine to its end and hands back the result or
 * rethrows the exception. Failures are compared as whole strings, because the text tells which
 * stage failed.
 */
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <vector>

#include "loopback_server.hpp"
#include "net/http_error_text.hpp"
#include "run_sync.hpp"
#include "runtime/text.hpp"

namespace vuvi {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::ScriptedReply;
using test::reply_with;
using test::run_sync;
using Then = ScriptedReply::Then;

ScriptedReply scripted(std::string raw, Then then) { return {std::move(raw), then}; }

LoopbackServer& server() {
  // Built on the first call and kept for the rest of the run. /cut and /stall promise 100 bytes
  // but send 7, so the client has the headers and fails in the body; /silent sends nothing, so it
  // fails earlier.
  static LoopbackServer s({
      {"/hkey", reply_with("200 OK", "0123456789abcdef0123456789abcdef\n")},
      {"/missing", reply_with("404 Not Found", "nope")},
      {"/bytes", reply_with("200 OK", std::string("ok \xff\xfe end"))},
      {"/silent", scripted("", Then::Hang)},
      {"/cut", scripted("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", Then::Close)},
      {"/stall", scripted("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", Then::Hang)},
      {"/loop", reply_with("302 Found", "", "Location: /loop\r\n")},
      {"/hop", reply_with("302 Found", "", "Location: /hkey\r\n")},
  });
  return s;
}

// An empty limit leaves the client's own time limit in force. The text returned on success matches
// no expected error, so a request that wrongly succeeds fails the comparison.
std::string failure_of(HttpClient& client, const std::string& url, std::optional<HttpClient::Limit> limit = {}) {
  try {
    run_sync(client.get(url, limit));
  } catch (const HttpError& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(HttpClient, ReadsBodyWhateverTheStatus) {
  auto ok = run_sync(HttpClient::shared().get(server().url("/hkey")));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "0123456789abcdef0123456789abcdef\n");
  auto missing = run_sync(HttpClient::shared().get(server().url("/missing")));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "nope");
}

TEST(HttpClient, FollowsRedirects) {
  auto answer = run_sync(HttpClient::shared().get(server().url("/hop")));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "0123456789abcdef0123456789abcdef\n");
}

TEST(HttpClient, TextBodiesReplaceInvalidUtf8) {
  // 0xFF and 0xFE can never occur in UTF-8; each becomes its own U+FFFD instead of the pair
  // merging into one.
  EXPECT_EQ(run_sync(HttpClient::shared().get_text(server().url("/bytes"))), "ok \uFFFD\uFFFD end");
}

TEST(HttpClient, FailuresUseTheClientErrorTexts) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/hkey";
  struct Case {
    std::string name, url;
    std::optional<HttpClient::Limit> limit;
    std::string expected;
  };
  // The URL with the unclosed bracket cannot be parsed and gives the bare text; the ftp one is
  // refused for its scheme, and its URL is named. Without the 300ms limits, the two stalling cases
  // would each wait out the shared limit.
  const std::vector<Case> cases = {
      {"refused", refused, {}, "error sending request for url (" + refused + ")"},
      {"no answer within the limit", server().url("/silent"), 300ms,
       "error sending request for url (" + server().url("/silent") + ")"},
      {"body cut off", server().url("/cut"), {}, "request or response body error for url (" + server().url("/cut") + ")"},
      {"body stalls past the limit", server().url("/stall"), 300ms,
       "request or response body error for url (" + server().url("/stall") + ")"},
      {"redirect loop", server().url("/loop"), {}, "error following redirect for url (" + server().url("/loop") + ")"},
      {"malformed URL", "http://[::1/hkey", {}, "builder error"},
      {"not HTTP", "ftp://127.0.0.1/hkey", {}, "builder error for url (ftp://127.0.0.1/hkey)"},
      {"empty", "", {}, "builder error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of(HttpClient::shared(), c.url, c.limit), c.expected) << c.name;
  }
}

TEST(HttpClient, SharedLimitIsFiveSeconds) {
  auto started = std::chrono::steady_clock::now();
  std::string text = failure_of(HttpClient::shared(), server().url("/silent"));
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(text, "error sending request for url (" + server().url("/silent") + ")");
  // Allows the timer to fire up to 100 ms early.
  EXPECT_GE(waited, 4900ms);
  EXPECT_LT(waited, 8s);
}

TEST(HttpClient, ScanningClientIsSeparateWithTenSeconds) {
  auto scanning = HttpClient::make_scanning();
  EXPECT_NE(scanning.get(), &HttpClient::shared());
  EXPECT_EQ(scanning->total_limit(), HttpClient::kScanLimit);
  EXPECT_EQ(HttpClient::shared().total_limit(), HttpClient::kSharedLimit);
  EXPECT_EQ(run_sync(scanning->get(server().url("/hkey"))).status, 200);
}

TEST(HttpClient, SharedClientIsCreatedOnceUnderRace) {
  std::vector<std::thread> threads;
  // Sized before any thread starts: each thread writes only its own element, and growing the
  // vector meanwhile would move elements under them.
  std::vector<HttpClient*> seen(16);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] { seen[i] = &HttpClient::shared(); });
  }
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen.front());
}

TEST(HttpClient, ManyConcurrentRequestsReuseConnections) {
  LoopbackServer local({{"/hkey", reply_with("200 OK", "k")}});
  constexpr int kRequests = 300;
  // Wait outside the runtime so the futures never block one of its threads.
  std::vector<std::future<HttpResponse>> answers;
  for (int i = 0; i < kRequests; ++i) {
    answers.push_back(asio::co_spawn(Runtime::instance().make_strand(), HttpClient::shared().get(local.url("/hkey")),
                                     asio::use_future));
  }
  int ok = 0;
  // get() blocks until that answer is in and rethrows the exception of a failed request. The
  // comparison binds tighter than +=, so each match adds 1.
  for (auto& a : answers) ok += a.get().body == "k";
  EXPECT_EQ(ok, kRequests);
  // A second wave finds the pooled connections open.
  int before = local.connections_accepted();
  // These run one after another, so a single idle pooled connection is enough and the count must
  // not move.
  for (int i = 0; i < 20; ++i) run_sync(HttpClient::shared().get(local.url("/hkey")));
  EXPECT_EQ(local.connections_accepted(), before);
}

TEST(HttpClient, CancellingTheTaskAbortsTheTransfer) {
  using namespace asio::experimental::awaitable_operators;
  auto race = [&]() -> asio::awaitable<bool> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 200ms);
    // The || operator completes when one side succeeds and cancels the other; index 0 is the
    // response, index 1 the timer.
    auto winner = co_await (HttpClient::shared().get(server().url("/silent")) || timer.async_wait(asio::use_awaitable));
    co_return winner.index() == 1;
  };
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(run_sync(race()));
  // || also waits for the cancelled side to finish, so a transfer that ignored cancellation would
  // last until the five-second limit and break this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST(HttpClient, BodiesPastTheirBoundAreBodyErrors) {
  const std::string body(200'000, 'x');
  LoopbackServer local({
      {"/big", reply_with("200 OK", body)},
      {"/endless", scripted("HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n" + std::string(100'000, 'y'),
                            Then::Stream)},
  });
  auto failure = [](auto request) -> std::string {
    try {
      run_sync(std::move(request));
    } catch (const HttpError& e) {
      return e.what();
    }
    return "(no failure)";
  };
  HttpClient& client = HttpClient::shared();
  const std::string big = local.url("/big");
  const std::string cut = "request or response body error for url (" + big + ")";

  EXPECT_EQ(run_sync(client.get(big, std::nullopt, body.size())).body, body) << "exactly at its bound";
  // The bound is inclusive: 200,000 bytes pass a bound of 200,000 but not one of 199,999.
  EXPECT_EQ(failure(client.get(big, std::nullopt, body.size() - 1)), cut);
  EXPECT_EQ(failure(client.get(big)), cut) << "the default bound";
  // Keeps the check above meaningful: with a default of 200,000 or more, the body would no longer
  // be cut.
  EXPECT_LT(HttpClient::kDefaultBodyLimit, body.size());
  EXPECT_EQ(failure(client.get_text(big, std::nullopt, 1024)), cut);
  EXPECT_EQ(failure(client.post(big, "a=b\n", std::nullopt, 1024)), cut);

  // A body that never ends stops at its bound, not at the time limit.
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failure(client.get(local.url("/endless"), 30s, 1024)),
            "request or response body error for url (" + local.url("/endless") + ")");
  // Running out of time in the body gives the same text, so only the elapsed time shows that the
  // 1024-byte bound ended the transfer and not the 30 s limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(HttpErrorText, KindsAndUrlForm) {
  EXPECT_EQ(http_error_text(HttpErrorKind::Decode, "http://a:1/x"), "error decoding response body for url (http://a:1/x)");
  // An empty URL drops the whole "for url" part.
  EXPECT_EQ(http_error_text(HttpErrorKind::Upgrade, ""), "error upgrading connection");
  // The same curl code gives two kinds, chosen by the flag; this matches the differing texts for
  // /silent and /stall above.
  EXPECT_EQ(classify_curl_failure(CURLE_OPERATION_TIMEDOUT, false), HttpErrorKind::Sending);
  EXPECT_EQ(classify_curl_failure(CURLE_OPERATION_TIMEDOUT, true), HttpErrorKind::Body);
  EXPECT_EQ(classify_curl_failure(CURLE_COULDNT_RESOLVE_HOST, false), HttpErrorKind::Sending);
  EXPECT_EQ(classify_curl_failure(CURLE_BAD_CONTENT_ENCODING, true), HttpErrorKind::Decode);
}

}  // namespace
}  // namespace vuvi
