#pragma once
// The updater's two HTTP exchanges, over http or https only, following
// redirects: the small manifest and the streamed package.
#include <cstdint>
#include <functional>
#include <string>

#include "updater.hpp"

namespace vuvi::updater {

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
