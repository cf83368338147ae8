#include "asset_request.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vuvi::desktop {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]);
    int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

// Every segment must name something: no "", "." or "..", so the path can
// never climb out of the bundle prefix or name a directory.
bool plain_segments(std::string_view path) {
  std::size_t start = 1;  // after the leading '/'
  while (true) {
    std::size_t end = path.find('/', start);
    std::string_view segment = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// What follows "vuvi://app", when `uri` starts with it and the host ends
// there ("vuvi://app.other/" and "vuvi://app@x/" are not ours).
std::optional<std::string_view> after_origin(std::string_view uri) {
  const std::string origin = std::string(kAssetScheme) + "://" + std::string(kAssetHost);
  if (!uri.starts_with(origin)) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  return rest;
}

}  // namespace

bool is_app_uri(std::string_view uri) { return after_origin(uri).has_value(); }

std::optional<std::string> asset_resource_path(std::string_view uri, std::string_view bundle_prefix) {
  std::optional<std::string_view> after = after_origin(uri);
  if (!after) return std::nullopt;
  std::string_view rest = *after;

  std::string_view raw_path = rest.substr(0, rest.find_first_of("?#"));
  if (raw_path.empty() || raw_path == "/") raw_path = "/index.html";

  std::optional<std::string> path = percent_decode(raw_path);
  if (!path || path->find('\0') != std::string::npos || !plain_segments(*path)) return std::nullopt;
  return std::string(bundle_prefix) + *path;
}

std::string_view asset_mime_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes = {{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"wasm", "application/wasm"},
      {"txt", "text/plain"},
  }};
  std::string_view name = path.substr(path.rfind('/') + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace vuvi::desktop
