// The URL Standard's basic parser for absolute input, and the URL serialiser.
// It walks UTF-8 bytes: every delimiter is ASCII and every byte of a non-ASCII
// code point is in every percent-encode set, so bytes encode exactly as code
// points would.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/percent_encoding.hpp"
#include "net/url.hpp"
#include "runtime/text.hpp"

namespace vuvi {

namespace {

// Lies outside 0 to 255; run() reads bytes as unsigned, so even 0xFF is not taken for the end.
constexpr int kEof = -1;
constexpr std::uint32_t kMaxPort = 65535;

struct SchemePort {
  std::string_view scheme;
  std::optional<std::uint16_t> port;
};
constexpr std::array<SchemePort, 6> kSpecialSchemes = {{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(int c) { return c == '\t' || c == '\n' || c == '\r'; }
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Segments are tested after path encoding, which leaves "%" alone, so a dot typed as "%2E" arrives
// unchanged and has to be recognised here.
bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go, then every tab and newline.
// Invalid UTF-8 becomes U+FFFD so that it percent-encodes as a browser would.
std::string clean_input(std::string_view input) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (!is_tab_or_newline(static_cast<unsigned char>(c))) out += c;
  }
  return decode_utf8_lossy(out);
}

// Which part of the URL the current byte belongs to. A state that meets a byte meant for its
// successor moves the pointer back by one, so that the successor sees it again.
enum class State {
  scheme_start,
  scheme,
  special_authority_slashes,
  special_authority_ignore_slashes,
  path_or_authority,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

}  // namespace

// Compares exactly, so the scheme must already be lower-case; the parser lower-cases it while
// reading.
bool is_special_scheme(std::string_view scheme) {
  for (const SchemePort& s : kSpecialSchemes) {
    if (s.scheme == scheme) return true;
  }
  return false;
}

// An empty result means either an unknown scheme or file, which is special but has no port.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const SchemePort& s : kSpecialSchemes) {
    if (s.scheme == scheme) return s.port;
  }
  return std::nullopt;
}

// One run of the basic URL parser over cleaned input, with no base URL and no
// state override.
class UrlParser {
 public:
  explicit UrlParser(std::string input) : input_(std::move(input)) {}

  std::optional<Url> run() {
    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(input_.size());
    for (pointer_ = 0;; ++pointer_) {
      c_ = pointer_ < size ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)]) : kEof;
      if (!step()) return std::nullopt;
      if (pointer_ >= size) break;
    }
    return std::move(url_);
  }

 private:
  // The code points after the current one.
  std::string_view remaining() const {
    std::size_t next = static_cast<std::size_t>(pointer_ + 1);
    return next < input_.size() ? std::string_view(input_).substr(next) : std::string_view();
  }

  bool is_separator(int c) const { return c == '/' || (special_ && c == '\\'); }
  bool is_end_of_authority(int c) const { return c == kEof || c == '?' || c == '#' || is_separator(c); }

  bool step() {
    switch (state_) {
      case State::scheme_start:
        if (!is_alpha(c_)) return false;  // no scheme, and no base to resolve against
        buffer_ += lower(c_);
        state_ = State::scheme;
        return true;
      case State::scheme:
        return scheme_step();
      case State::special_authority_slashes:
        if (c_ == '/' && remaining().starts_with("/")) {
          ++pointer_;
        } else {
          --pointer_;
        }
        state_ = State::special_authority_ignore_slashes;
        return true;
      case State::special_authority_ignore_slashes:
        if (c_ != '/' && c_ != '\\') {
          state_ = State::authority;
          --pointer_;
        }
        return true;
      case State::path_or_authority:
        if (c_ == '/') {
          state_ = State::authority;
        } else {
          state_ = State::path;
          --pointer_;
        }
        return true;
      case State::authority:
        return authority_step();
      case State::host:
        return host_step();
      case State::port:
        return port_step();
      case State::file:
        url_.scheme_ = "file";
        url_.host_ = Host{};
        if (c_ == '/' || c_ == '\\') {
          state_ = State::file_slash;
        } else {
          state_ = State::path;
          --pointer_;
        }
        return true;
      case State::file_slash:
        if (c_ == '/' || c_ == '\\') {
          state_ = State::file_host;
        } else {
          state_ = State::path;
          --pointer_;
        }
        return true;
      case State::file_host:
        return file_host_step();
      case State::path_start:
        path_start_step();
        return true;
      case State::path:
        path_step();
        return true;
      case State::opaque_path:
        opaque_path_step();
        return true;
      case State::query:
        query_step();
        return true;
      case State::fragment:
        if (c_ != kEof) append_percent_encoded(*url_.fragment_, static_cast<char>(c_), PercentEncodeSet::fragment);
        return true;
    }
    return false;
  }

  bool scheme_step() {
    if (is_alpha(c_) || is_digit(c_) || c_ == '+' || c_ == '-' || c_ == '.') {
      buffer_ += lower(c_);
      return true;
    }
    if (c_ != ':') return false;  // no scheme, and no base to resolve against
    url_.scheme_ = std::move(buffer_);
    buffer_.clear();
    special_ = is_special_scheme(url_.scheme_);
    if (url_.scheme_ == "file") {
      state_ = State::file;
    } else if (special_) {
      state_ = State::special_authority_slashes;
    } else if (remaining().starts_with("/")) {
      state_ = State::path_or_authority;
      ++pointer_;
    } else {
      url_.opaque_path_ = true;
      // The one item must exist before the state changes, since opaque_path_step writes straight
      // into path_[0].
      url_.path_.assign(1, std::string());
      state_ = State::opaque_path;
    }
    return true;
  }

  // Gathers text until an "@" or the end of the authority. What stands before an "@" is
  // credentials; what follows the last one is host and port, known as such only at the end and
  // then read again by host_step.
  bool authority_step() {
    if (c_ == '@') {
      // The earlier "@" turns out to belong to the credentials and is put back escaped: "a@b@h"
      // gives the username "a%40b".
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      for (char ch : buffer_) {
        // Only the first ":" splits. The flag outlives this loop, so later colons, even after
        // another "@", go into the password as "%3A".
        if (ch == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        append_percent_encoded(password_token_seen_ ? url_.password_ : url_.username_, ch, PercentEncodeSet::userinfo);
      }
      buffer_.clear();
      return true;
    }
    if (is_end_of_authority(c_)) {
      if (at_sign_seen_ && buffer_.empty()) return false;  // credentials without a host
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::host;
      return true;
    }
    buffer_ += static_cast<char>(c_);
    return true;
  }

  bool host_step() {
    if (c_ == ':' && !inside_brackets_) {
      // A port needs a host in every scheme; without a port, an empty host is refused only for
      // special schemes.
      if (buffer_.empty()) return false;
      if (!set_host(false)) return false;
      state_ = State::port;
      return true;
    }
    if (is_end_of_authority(c_)) {
      --pointer_;
      if (special_ && buffer_.empty()) return false;
      if (!set_host(false)) return false;
      state_ = State::path_start;
      return true;
    }
    if (c_ == '[') inside_brackets_ = true;
    if (c_ == ']') inside_brackets_ = false;
    buffer_ += static_cast<char>(c_);
    return true;
  }

  bool set_host(bool localhost_is_empty) {
    std::optional<Host> host = parse_host(buffer_, !special_);
    if (!host) return false;
    if (localhost_is_empty && host->kind == HostKind::domain && host->name == "localhost") host = Host{};
    url_.host_ = std::move(host);
    buffer_.clear();
    return true;
  }

  bool port_step() {
    if (is_digit(c_)) {
      buffer_ += static_cast<char>(c_);
      return true;
    }
    if (!is_end_of_authority(c_)) return false;
    if (!buffer_.empty()) {
      std::uint32_t port = 0;
      for (char d : buffer_) {
        port = port * 10 + static_cast<std::uint32_t>(d - '0');
        // Checked after each digit, so the number cannot overflow however many digits there are;
        // leading zeros are fine, "00080" being 80.
        if (port > kMaxPort) return false;
      }
      std::optional<std::uint16_t> default_for_scheme = default_port(url_.scheme_);
      if (default_for_scheme && *default_for_scheme == port) {
        url_.port_.reset();
      } else {
        url_.port_ = static_cast<std::uint16_t>(port);
      }
      buffer_.clear();
    }
    state_ = State::path_start;
    --pointer_;
    return true;
  }

  bool file_host_step() {
    if (c_ != kEof && c_ != '/' && c_ != '\\' && c_ != '?' && c_ != '#') {
      buffer_ += static_cast<char>(c_);
      return true;
    }
    --pointer_;
    if (is_windows_drive_letter(buffer_)) {
      // "file://C:/x": the drive letter is the path's first segment, not a host.
      state_ = State::path;
      // The buffer stays filled, because path_step takes the drive letter from it.
      return true;
    }
    if (buffer_.empty()) {
      url_.host_ = Host{};
    } else if (!set_host(true)) {
      return false;
    }
    state_ = State::path_start;
    return true;
  }

  void path_start_step() {
    if (special_) {
      state_ = State::path;
      if (c_ != '/' && c_ != '\\') --pointer_;
    } else if (c_ == '?') {
      url_.query_.emplace();
      state_ = State::query;
    } else if (c_ == '#') {
      url_.fragment_.emplace();
      state_ = State::fragment;
    } else if (c_ != kEof) {
      state_ = State::path;
      if (c_ != '/') --pointer_;
    }
  }

  void shorten_path() {
    std::vector<std::string>& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
    if (!path.empty()) path.pop_back();
  }

  // Encodes bytes into the buffer until a separator, "?", "#" or the end closes the segment, and
  // resolves dot segments at once: "/a/./b/../c" leaves "a" and "c".
  void path_step() {
    if (c_ != kEof && !is_separator(c_) && c_ != '?' && c_ != '#') {
      append_percent_encoded(buffer_, static_cast<char>(c_), PercentEncodeSet::path);
      return;
    }
    std::vector<std::string>& path = url_.path_;
    if (is_double_dot_segment(buffer_)) {
      shorten_path();
      // A dot segment that ends the path leaves an empty one behind, so "/a/b/.." becomes "/a/".
      // Before a separator nothing is added, as another segment follows.
      if (!is_separator(c_)) path.emplace_back();
    } else if (is_single_dot_segment(buffer_)) {
      if (!is_separator(c_)) path.emplace_back();
    } else {
      if (url_.scheme_ == "file" && path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
      path.push_back(std::move(buffer_));
    }
    buffer_.clear();
    if (c_ == '?') {
      url_.query_.emplace();
      state_ = State::query;
    } else if (c_ == '#') {
      url_.fragment_.emplace();
      state_ = State::fragment;
    }
  }

  void opaque_path_step() {
    std::string& path = url_.path_[0];
    if (c_ == '?') {
      url_.query_.emplace();
      state_ = State::query;
    } else if (c_ == '#') {
      url_.fragment_.emplace();
      state_ = State::fragment;
    } else if (c_ == ' ') {
      // A space right before "?" or "#" is encoded so that it cannot end the path.
      std::string_view rest = remaining();
      path += rest.starts_with("?") || rest.starts_with("#") ? "%20" : " ";
    } else if (c_ != kEof) {
      append_percent_encoded(path, static_cast<char>(c_), PercentEncodeSet::c0_control);
    }
  }

  void query_step() {
    if (c_ != '#' && c_ != kEof) {
      // Kept raw until the query ends, then encoded in one go; special URLs also escape the
      // apostrophe.
      buffer_ += static_cast<char>(c_);
      return;
    }
    *url_.query_ += percent_encode(buffer_, special_ ? PercentEncodeSet::special_query : PercentEncodeSet::query);
    buffer_.clear();
    if (c_ == '#') {
      url_.fragment_.emplace();
      state_ = State::fragment;
    }
  }

  std::string input_;
  std::ptrdiff_t pointer_ = 0;
  int c_ = kEof;
  State state_ = State::scheme_start;
  // Text of the part being read. It has to be empty when the next part starts, except for a drive
  // letter passed from file_host to path.
  std::string buffer_;
  bool special_ = false;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  // Url's default constructor is private, so this member depends on the friend declaration in Url,
  // which names a class of this namespace, not of the unnamed one.
  Url url_;
};

std::optional<Url> Url::parse(std::string_view input) { return UrlParser(clean_input(input)).run(); }

std::string Url::hostname() const { return host_ ? host_->serialize() : std::string(); }

std::string Url::pathname() const {
  if (opaque_path_) return path_.empty() ? std::string() : path_[0];
  std::string text;
  for (const std::string& segment : path_) {
    // Each segment brings its own slash, so a final empty segment gives a trailing slash and no
    // segments give empty text.
    text += '/';
    text += segment;
  }
  return text;
}

std::string Url::href() const {
  std::string text = scheme_ + ":";
  if (host_) {
    text += "//";
    if (has_credentials()) {
      text += username_;
      if (!password_.empty()) text += ":" + password_;
      text += '@';
    }
    text += host_->serialize();
    if (port_) text += ":" + std::to_string(*port_);
  }
  // "/." keeps a path starting with "//" from reading back as a host.
  if (!host_ && !opaque_path_ && path_.size() > 1 && path_[0].empty()) text += "/.";
  text += pathname();
  if (query_) text += "?" + *query_;
  if (fragment_) text += "#" + *fragment_;
  return text;
}

}  // namespace vuvi
