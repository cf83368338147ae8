/*
 * Fetches over HTTP with libcurl, either a text into memory or an update package into an open
 * file, each under a byte limit. Both ways build a Handle, which checks the URL before curl gets
 * it, and then run one blocking transfer that feeds a write callback. A callback that must stop
 * notes the reason in its sink and returns 0, which makes curl abort. The caller then looks at the
 * sink's reasons before curl's own code and throws the first that applies.
 */
#include "http_transfer.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

namespace vuvi::updater {

namespace {

constexpr long connect_limit_ms = 10'000;
// A package download has no total limit, but one that stalls is given up.
constexpr long stall_bytes_per_s = 1024;
// The two limits work together: a transfer that stays under 1024 bytes a second for 30 seconds
// ends with an error.
constexpr long stall_limit_s = 30;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A string curl allocated, freed with it.
struct CurlText {
  char* text = nullptr;
  CurlText() = default;
  CurlText(const CurlText&) = delete;
  CurlText& operator=(const CurlText&) = delete;
  ~CurlText() { curl_free(text); }
};

bool is_loopback_host(const std::string& host) {
  if (host == "[::1]") return true;
  in_addr v4{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

// True for https, false for plain http to a loopback address, and throws
// for anything else. Parsed by curl's own URL parser, so the host judged is
// the host connected to.
bool is_https(const std::string& url, const std::string& what) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) throw std::runtime_error("the HTTP client could not start");
  CurlText scheme, host;
  // With flags of 0 curl guesses no scheme, so a URL without one fails here instead of being taken
  // as http.
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK) {
    throw std::runtime_error(what + " has no valid URL: " + url);
  }
  std::string_view s = scheme.text;
  if (s == "https") return true;
  if (s == "http" && is_loopback_host(host.text)) return false;
  throw std::runtime_error(what + " must be fetched over https, not from " + url);
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// One easy handle with its error text; it stays in place because curl
// writes into `error` through a pointer.
struct Handle {
  Easy easy;
  char error[CURL_ERROR_SIZE] = {};

  Handle(const std::string& url, const std::string& what) : easy(curl_easy_init()) {
    if (!easy) throw std::runtime_error("the HTTP client could not start");
    bool secure = is_https(url, what);
    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for its timeouts; they act on the whole process, and updates
    // run on a thread beside the main one.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http,https");
    // Plain http is for a loopback start only: a redirect never leads to it.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    // A sixth redirect fails the transfer.
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_limit_ms);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "KALVERON-Vuvi-updater");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// Gives 0 while no response has arrived, which success() counts as a failure.
long status_of(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

bool success(long status) { return status >= 200 && status < 300; }

std::string transfer_error(const Handle& h, CURLcode code) {
  // The first URL's scheme was checked before, so only a redirect gets here.
  if (code == CURLE_UNSUPPORTED_PROTOCOL) return "refused a redirect that leaves https";
  // The buffer holds the more exact text but stays empty when curl wrote none; the general text
  // for the code then stands in.
  return h.error[0] != '\0' ? std::string(h.error) : std::string(curl_easy_strerror(code));
}

// Picks the largest unit that divides evenly: 1048576 gives "1 MiB", 65536 gives "64 KiB" and 1536
// gives "1536 bytes".
std::string limit_text(std::uint64_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

struct TextSink {
  CURL* curl;
  std::size_t limit;
  std::string body;
  long bad_status = 0;
  bool too_large = false;
};

// curl always passes 1 for the unnamed size, so `n` is the number of bytes. Returning anything
// other than `n` aborts the transfer.
std::size_t write_text(char* data, std::size_t, std::size_t n, void* user) {
  auto* sink = static_cast<TextSink*>(user);
  if (long status = status_of(sink->curl); !success(status)) {
    sink->bad_status = status;
    return 0;
  }
  // The body never grows past the limit, so this subtraction can't wrap, whereas adding `n` to the
  // size could. With a limit of 100 and 90 bytes held, 10 more are taken and 11 are refused.
  if (n > sink->limit - sink->body.size()) {
    sink->too_large = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

struct FileSink {
  CURL* curl;
  int fd;
  std::uint64_t limit;
  // A reference, so the function must outlive the transfer; download_to's own parameter does.
  const std::function<void(const DownloadEvent&)>& on_event;
  std::uint64_t received = 0;
  bool started = false;
  long bad_status = 0;
  bool too_large = false;
  int write_errno = 0;
  // An exception must not pass through curl's C code, so emit() keeps it here and download_to
  // rethrows it after the transfer.
  std::exception_ptr event_error{};
};

// write() may take fewer bytes than asked: if it takes 6 of 10, the next round offers the other 4.
// A call interrupted by a signal before writing is repeated.
bool write_all(int fd, const char* data, std::size_t n, int& error) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      error = errno;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool emit(FileSink& sink, DownloadEventKind kind, std::uint64_t length) {
  try {
    sink.on_event(DownloadEvent{kind, length});
    return true;
  } catch (...) {
    sink.event_error = std::current_exception();
    return false;
  }
}

std::size_t write_file(char* data, std::size_t, std::size_t n, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  // The first chunk is the earliest point where status and declared length are known, so both are
  // judged here, before a byte reaches the file.
  if (!sink->started) {
    if (long status = status_of(sink->curl); !success(status)) {
      sink->bad_status = status;
      return 0;
    }
    // Stays -1 when the server declares no length; the page is then told 0.
    curl_off_t total = -1;
    curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    if (total > 0 && static_cast<std::uint64_t>(total) > sink->limit) {
      sink->too_large = true;
      return 0;
    }
    sink->started = true;
    if (!emit(*sink, DownloadEventKind::started, total > 0 ? static_cast<std::uint64_t>(total) : 0)) return 0;
  }
  // Still needed after the check of the declared length, which may be absent or wrong; this one
  // counts the bytes that really arrive.
  if (n > sink->limit - sink->received) {
    sink->too_large = true;
    return 0;
  }
  if (!write_all(sink->fd, data, n, sink->write_errno)) return 0;
  sink->received += n;
  // Sent only once the chunk is in the file, so reported progress never runs ahead of what was
  // written.
  if (!emit(*sink, DownloadEventKind::progress, n)) return 0;
  return n;
}

}  // namespace

// Only the exception matters here; whether the URL is https or loopback http is dropped.
void require_secure_url(const std::string& url, const std::string& what) { is_https(url, what); }

std::string fetch_text(const std::string& url, std::size_t limit, long time_limit_ms, const std::string& what) {
  Handle h(url, what);
  TextSink sink{h.easy.get(), limit, {}};
  // Covers the whole transfer, connecting included; curl takes 0 as no limit.
  curl_easy_setopt(h.easy.get(), CURLOPT_TIMEOUT_MS, time_limit_ms);
  curl_easy_setopt(h.easy.get(), CURLOPT_WRITEFUNCTION, write_text);
  curl_easy_setopt(h.easy.get(), CURLOPT_WRITEDATA, &sink);
  CURLcode code = curl_easy_perform(h.easy.get());
  std::string failed = what + " could not be fetched: ";
  // A stop by the callback also makes curl report a write error, so the sink's reasons must come
  // first or the message would hide the real cause.
  if (sink.too_large) throw std::runtime_error(what + " is larger than " + limit_text(limit));
  if (sink.bad_status != 0) throw std::runtime_error(failed + "HTTP " + std::to_string(sink.bad_status));
  if (code != CURLE_OK) throw std::runtime_error(failed + transfer_error(h, code));
  // A response without a body never calls write_text, so an empty 404 is caught only here.
  if (long status = status_of(h.easy.get()); !success(status)) {
    throw std::runtime_error(failed + "HTTP " + std::to_string(status));
  }
  // The body is a member of a local, which a plain return would copy.
  return std::move(sink.body);
}

// Writes from the descriptor's current position and neither closes nor truncates it. After a throw
// the bytes already written remain, so the caller must discard them.
void download_to(const std::string& url, int fd, std::uint64_t limit,
                 const std::function<void(const DownloadEvent&)>& on_event) {
  Handle h(url, "the update package");
  FileSink sink{h.easy.get(), fd, limit, on_event};
  curl_easy_setopt(h.easy.get(), CURLOPT_LOW_SPEED_LIMIT, stall_bytes_per_s);
  curl_easy_setopt(h.easy.get(), CURLOPT_LOW_SPEED_TIME, stall_limit_s);
  curl_easy_setopt(h.easy.get(), CURLOPT_WRITEFUNCTION, write_file);
  curl_easy_setopt(h.easy.get(), CURLOPT_WRITEDATA, &sink);
  CURLcode code = curl_easy_perform(h.easy.get());
  const std::string failed = "the update package could not be downloaded: ";
  // Rethrown as it was, so the caller sees its own exception type and not a transfer error.
  if (sink.event_error) std::rethrow_exception(sink.event_error);
  if (sink.too_large) throw std::runtime_error("the update package is larger than " + limit_text(limit));
  if (sink.bad_status != 0) throw std::runtime_error(failed + "HTTP " + std::to_string(sink.bad_status));
  if (sink.write_errno != 0) {
    throw std::runtime_error("the update package could not be written: " +
                             std::string(std::strerror(sink.write_errno)));
  }
  if (code != CURLE_OK) throw std::runtime_error(failed + transfer_error(h, code));
  if (long status = status_of(h.easy.get()); !success(status)) {
    throw std::runtime_error(failed + "HTTP " + std::to_string(status));
  }
  // An empty body never reaches write_file, so "started" is sent here to keep it ahead of
  // "finished".
  if (!sink.started) on_event(DownloadEvent{DownloadEventKind::started, 0});
  // Reached only when every check above has passed; a failed download ends in an exception and
  // sends no "finished".
  on_event(DownloadEvent{DownloadEventKind::finished, 0});
}

}  // namespace vuvi::updater
