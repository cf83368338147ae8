/*
 * Turns ifconfig text into a map from address to interface name and a short list of networks. One
 * pass over the lines carries the latest interface name from its header to the inet lines below
 * it, so the order of lines matters. Each accepted inet line is split into words, its address is
 * recorded, and its network is added if the mask is usable. A separate function guesses the medium
 * from an interface name alone.
 */
#include "discovery/ifconfig_listing.hpp"

#include <algorithm>

#include "net/ip_address.hpp"
#include "runtime/text.hpp"

namespace vuvi {

namespace {

// Bytes taken by the white-space character at `i`, or 0. White space is the
// same Unicode set the lines are trimmed by (at most three bytes in UTF-8), so
// a line that trims to "inet ..." also splits into its words.
std::size_t space_length_at(std::string_view text, std::size_t i) {
  for (std::size_t n = 1; n <= 3 && i + n <= text.size(); ++n) {
    if (trim_unicode_space(text.substr(i, n)).empty()) return n;
  }
  return 0;
}

// The words are views into `text` and must not outlive it.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::size_t space = space_length_at(text, i)) {
      i += space;
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && space_length_at(text, i) == 0) ++i;
    words.push_back(text.substr(start, i - start));
  }
  return words;
}

// `prefix` must not be empty, since an empty one would match forever.
std::string_view strip_leading_repeats(std::string_view text, std::string_view prefix) {
  while (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
  return text;
}

// "0xffffff00" (any number of leading "0x"), an optional "+", then at most
// eight hexadecimal digits.
std::optional<Ipv4Address> parse_hex_mask(std::string_view word) {
  word = strip_leading_repeats(word, "0x");
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  // Eight digits fill exactly 32 bits, so the shifts below lose nothing: "ffffff00" becomes
  // 255.255.255.0.
  if (word.empty() || word.size() > 8) return std::nullopt;
  Ipv4Address value = 0;
  for (char c : word) {
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) return std::nullopt;
    value = (value << 4) | static_cast<Ipv4Address>(digit);
  }
  return value;
}

std::optional<Ipv4Address> parse_mask(std::string_view word) {
  if (auto dotted = parse_ipv4_dotted_quad(word)) return dotted;
  return parse_hex_mask(word);
}

void read_inet_line(std::string_view line, const std::string& interface, IfconfigListing& listing) {
  // The caller has checked that the line starts with these five characters.
  auto words = words_of(line.substr(5));  // after "inet "
  if (words.empty()) return;
  auto address = parse_ipv4_dotted_quad(words[0]);
  if (!address) return;
  // Recorded before the mask is looked at, so an address with a missing or unreadable mask still
  // gets its interface name. A repeated address takes the later name.
  listing.interface_of[serialize_ipv4(*address)] = interface;

  auto netmask = std::find(words.begin(), words.end(), std::string_view("netmask"));
  if (netmask == words.end() || netmask + 1 == words.end()) return;
  auto mask = parse_mask(*(netmask + 1));
  if (!mask) return;
  auto prefix = mask_prefix(*mask);
  if (!prefix) return;
  Cidr network = Cidr{*address, *prefix}.masked();
  // The search is over a list that never grows past the cap.
  if (listing.networks.size() < kMaxLearnedNetworks &&
      std::find(listing.networks.begin(), listing.networks.end(), network) == listing.networks.end()) {
    listing.networks.push_back(network);
  }
}

}  // namespace

IfconfigListing read_ifconfig(std::string_view text) {
  IfconfigListing listing;
  std::string interface;
  std::size_t start = 0;
  // Equality is allowed so that text ending in a line break yields one last empty line, which
  // matches nothing.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // A line that starts without white space is a header; if it has no colon, the previous
    // interface name stays in force.
    if (!line.empty() && space_length_at(line, 0) == 0) {
      auto colon = line.find(':');
      if (colon != std::string_view::npos) {
        // A listing wrapped in HTML may start with "<pre>wlan0: flags=...", which gives "wlan0".
        interface = std::string(strip_leading_repeats(trim_unicode_space(line.substr(0, colon)), "<pre>"));
      }
    } else {
      std::string_view body = trim_unicode_space(line);
      // The space after "inet" keeps "inet6" lines out, and the empty-name test drops addresses
      // that come before a header.
      if (body.size() >= 5 && body.substr(0, 5) == "inet " && !interface.empty() && interface != "lo") {
        read_inet_line(body, interface, listing);
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return listing;
}

Medium classify_interface(std::string_view name) {
  // Case and surrounding space do not count: " WLAN0 " becomes "wlan0" and is Wi-Fi.
  std::string lower(trim_unicode_space(name));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.size() < 2) return Medium::unknown;
  auto starts = [&](std::string_view prefix) { return lower.compare(0, prefix.size(), prefix) == 0; };
  if (starts("wl")) return Medium::wifi;
  if (starts("en") || starts("eth") || starts("usb")) return Medium::ethernet;
  return Medium::unknown;
}

}  // namespace vuvi
