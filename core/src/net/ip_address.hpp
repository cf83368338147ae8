#pragma once
// IPv4 and IPv6 addresses: the types every network area shares, and their
// text forms as the URL Standard reads them and as the core writes them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vuvi {

// An IPv4 address as one number, 10.0.0.7 being 0x0A000007.
using Ipv4Address = std::uint32_t;
// An IPv6 address as its eight 16-bit pieces, most significant first.
using Ipv6Address = std::array<std::uint16_t, 8>;

// The IPv4 parser of the URL Standard: one to four dot-separated numbers in
// decimal, octal ("0" prefix) or hexadecimal ("0x" prefix), the last filling
// the remaining bytes ("127.1" is 127.0.0.1). One trailing dot is allowed.
std::optional<Ipv4Address> parse_ipv4(std::string_view input);

// Strictly four decimal numbers 0 to 255 without leading zeros ("10.0.0.7").
std::optional<Ipv4Address> parse_ipv4_dotted_quad(std::string_view input);

std::string serialize_ipv4(Ipv4Address address);

// Whether the URL host parser would read this domain as IPv4: its last label
// (ignoring one trailing dot) is decimal digits or a valid IPv4 number.
bool ends_in_a_number(std::string_view domain);

// Any IPv6 text form without brackets or zone: "::", "fe80::1",
// "::ffff:192.168.0.1".
std::optional<Ipv6Address> parse_ipv6(std::string_view input);

// RFC 5952 text without brackets: lower-case hexadecimal, the first longest
// run of two or more zero pieces compressed to "::".
std::string serialize_ipv6(const Ipv6Address& address);

// The same text as the core writes an address for people and for the module
// pages, except that an IPv4-mapped address keeps its IPv4 part dotted
// ("::ffff:192.168.0.1"), unlike the URL form of the same address.
std::string canonical_ipv6_text(const Ipv6Address& address);

}  // namespace vuvi
