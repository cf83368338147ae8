#pragma once
// The updater's two HTTP exchanges: the small manifest and the streamed
// package. Both go over https (plain http only to a loopback address, for
// tests) and follow redirects only to https.
#include <cstdint>
#include <functional>
#include <string>

#include "updater.hpp"

namespace vuvi::updater {

// Throws unless `url` is an https URL, or an http URL whose host is a
// loopback address (127.0.0.0/8, [::1]). `what` names the document.
void require_secure_url(const std::string& url, const std::string& what);

// The body of `url`, answered with a 2xx status within `time_limit_ms`; a
// body longer than `limit` fails. `what` names the document in errors.
std::string fetch_text(const std::string& url, std::size_t limit, long time_limit_ms, const std::string& what);

// Streams the body of `url` into `fd`, reporting started (the announced
// length, 0 when none), one progress event per chunk written and finished.
// A body longer than `limit`, a non-2xx status, a transfer cut off or a
// failing write throw, as does an exception from `on_event`.
void download_to(const std::string& url, int fd, std::uint64_t limit,
                 const std::function<void(const DownloadEvent&)>& on_event);

}  // namespace vuvi::updater
