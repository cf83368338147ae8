/*
 * Checks that the package a manifest offers is the one its signature was made for.
 * require_signed_offer takes the file name from the trusted comment and the one from the URL,
 * demands that they match exactly, and then compares the version inside the signed name with the
 * offered version. Each mismatch or unusable value throws std::runtime_error with both sides or
 * the bad value in the text.
 */
#include "signed_offer.hpp"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

#include "version_rule.hpp"

namespace vuvi::updater {

namespace {

constexpr std::string_view package_name = "kalveron-vuvi";
constexpr std::string_view file_field = "file:";

// Answers -1 for anything but a hex digit, which percent_decoded takes as a malformed escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded; a malformed escape stays as it is.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "a%2Bb" becomes "a+b", while a trailing "%2" is copied
    // as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

}  // namespace

std::string signed_file_name(std::string_view trusted_comment) {
  std::optional<std::string_view> name;
  std::string_view rest = trusted_comment;
  for (;;) {
    // For "timestamp:1<tab>file:a.deb" the first pass sees "timestamp:1" and the second
    // "file:a.deb". With no tab left, substr takes the whole rest and the loop ends after that
    // field.
    auto tab = rest.find('\t');
    std::string_view field = rest.substr(0, tab);
    if (field.starts_with(file_field)) {
      if (name) throw std::runtime_error("the trusted comment of the update signature names more than one file");
      name = field.substr(file_field.size());
    }
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  if (!name || name->empty()) {
    throw std::runtime_error(
        "the trusted comment of the update signature names no package file (minisign's default comment "
        "\"timestamp:...<tab>file:<package>\" does)");
  }
  return std::string(*name);
}

std::string offered_file_name(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) throw std::runtime_error("the HTTP client could not start");
  char* path = nullptr;
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_PATH, &path, 0) != CURLUE_OK) {
    throw std::runtime_error("the update package has no valid URL: " + url);
  }
  // Copied because curl allocated the path, which has to go back through curl_free.
  std::string whole = path;
  curl_free(path);
  // The segment is cut out before decoding, so an escaped slash (%2F) stays part of the name and
  // cannot shorten it. A query string is not in the path and drops out.
  std::string name = percent_decoded(std::string_view(whole).substr(whole.rfind('/') + 1));
  if (name.empty()) throw std::runtime_error("the update package's URL names no file: " + url);
  return name;
}

std::optional<std::string> package_version(std::string_view file_name) {
  if (!file_name.starts_with(package_name)) return std::nullopt;
  std::string_view rest = file_name.substr(package_name.size());
  if (rest.empty() || (rest.front() != '-' && rest.front() != '_')) return std::nullopt;
  rest.remove_prefix(1);
  // In "kalveron-vuvi_0.1.46_amd64.deb" the rest is now "0.1.46_amd64.deb", and the next separator
  // ends the version at "0.1.46".
  auto end = rest.find_first_of("-_");
  std::string_view version = rest.substr(0, end);
  // Without a second separator the extension is still attached: "kalveron-vuvi-0.1.46.tar.gz"
  // leaves "0.1.46.tar.gz", which is trimmed to "0.1.46".
  if (end == std::string_view::npos) {
    for (std::string_view extension : {".deb", ".tar.gz", ".tgz"}) {
      if (version.ends_with(extension)) {
        version.remove_suffix(extension.size());
        break;
      }
    }
  }
  if (version.empty()) return std::nullopt;
  return std::string(version);
}

void require_signed_offer(const MinisignSignature& signature, const std::string& url, const std::string& version) {
  std::string signed_name = signed_file_name(signature.trusted_comment);
  std::string offered = offered_file_name(url);
  if (offered != signed_name) {
    throw std::runtime_error("the update signature is for " + signed_name + ", not for the offered " + offered);
  }
  auto signed_version = package_version(signed_name);
  if (!signed_version) throw std::runtime_error("the signed package name " + signed_name + " carries no version");
  if (!same_version(*signed_version, version)) {
    throw std::runtime_error("the signed package " + signed_name + " is version " + *signed_version +
                             ", not the offered " + version);
  }
}

}  // namespace vuvi::updater
