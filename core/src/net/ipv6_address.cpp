// IPv6 hosts: the URL Standard's parser and the RFC 5952 text form.
#include "net/ip_address.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vuvi {

namespace {

constexpr std::size_t kPieces = 8;
constexpr std::size_t kMaxHexDigits = 4;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Reads the text once: `p` is the position, `piece` the next slot to fill, and `compress` the slot
// that follows "::". Slots start at zero, so a gap needs no writing, only the move at the end.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  // Returns '\0' past the end, so looking ahead is in bounds. A real NUL in the input looks the
  // same, hence the extra comparisons with `n`.
  auto at = [&](std::size_t i) { return i < n ? input[i] : '\0'; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The "::" itself stands for at least one zero piece, so slot 0 is skipped and the next piece
    // goes to slot 1.
    ++piece;
    compress = piece;
  }
  while (p < n) {
    if (piece == kPieces) return std::nullopt;
    // The colon after a piece is consumed further down, so one found here completes a "::". A
    // second "::" would make the gap ambiguous.
    if (input[p] == ':') {
      if (compress) return std::nullopt;
      ++p;
      ++piece;
      compress = piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < kMaxHexDigits && p < n && hex_value(input[p]) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(input[p]));
      ++p;
      ++length;
    }
    if (at(p) == '.' && p < n) {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits before the dot were read as hexadecimal; step back and read them again as
      // decimal.
      p -= length;
      if (piece > kPieces - 2) return std::nullopt;
      int numbers_seen = 0;
      while (p < n) {
        std::optional<unsigned> part;
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(p)) || p >= n) return std::nullopt;
        while (p < n && is_digit(input[p])) {
          unsigned digit = static_cast<unsigned>(input[p] - '0');
          if (!part) {
            part = digit;
          } else if (*part == 0) {
            return std::nullopt;  // leading zero
          } else {
            part = *part * 10 + digit;
          }
          if (*part > 255) return std::nullopt;
          ++p;
        }
        // Two numbers share a piece: 192 then 168 gives 0xC0 * 0x100 + 0xA8 = 0xC0A8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (p < n && input[p] == ':') {
      ++p;
      // A single trailing colon fails, while "1::" passes because its second colon is still
      // unread.
      if (p >= n) return std::nullopt;
    } else if (p < n) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Move the pieces after "::" to the end; the gap stays zero.
    std::size_t swaps = piece - *compress;
    piece = kPieces - 1;
    while (piece != 0 && swaps > 0) {
      // In "fe80::1" the 1 was stored in slot 2 with `compress` 2, so one swap exchanges slots 7
      // and 2. Going from the back keeps the pieces in order.
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != kPieces) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of zero pieces, if longer than one.
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a single zero piece written out, and the strict comparison below keeps
  // the first of equally long runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < kPieces;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < kPieces && address[end] == 0) ++end;
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  bool ignore0 = false;
  for (std::size_t i = 0; i < kPieces; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // After an earlier piece one colon is already written, so one more completes "::".
      text += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::uint16_t v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned d = (v >> shift) & 0xF;
      // Skips leading zeros, but the last digit is always written, so a zero piece gives "0".
      if (d != 0 || started || shift == 0) {
        text += kHex[d];
        started = true;
      }
    }
    if (i != kPieces - 1) text += ':';
  }
  return text;
}

std::string canonical_ipv6_text(const Ipv6Address& address) {
  bool mapped = address[0] == 0 && address[1] == 0 && address[2] == 0 && address[3] == 0 && address[4] == 0 &&
                address[5] == 0xFFFF;
  if (!mapped) return serialize_ipv6(address);
  return "::ffff:" + serialize_ipv4((static_cast<Ipv4Address>(address[6]) << 16) | address[7]);
}

}  // namespace vuvi
