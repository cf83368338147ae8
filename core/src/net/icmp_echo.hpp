#pragma once
// One ICMP echo exchange from an unprivileged ("ping") socket: did the
// address answer at all? The gateway search asks this of hundreds of
// addresses, each call on the blocking pool.
#include <array>
#include <chrono>
#include <cstdint>
#include <span>

#include "net/ip_address.hpp"

namespace vuvi {

inline constexpr std::size_t kEchoRequestSize = 16;
// How long one exchange waits for its reply after sending.
inline constexpr std::chrono::microseconds kEchoWait{1'500'000};

// Type 8, code 0, identifier 0, sequence 1, payload "KALVERON", with the
// Internet checksum filled in.
std::array<std::uint8_t, kEchoRequestSize> echo_request_bytes();

// The Internet checksum (RFC 1071) of `bytes`, ready to store big-endian.
std::uint16_t internet_checksum(std::span<const std::uint8_t> bytes);

// Whether a datagram read from a ping socket is an echo reply, bare (first
// byte 0) or behind a 20-byte IPv4 header (byte 20 is 0).
bool is_echo_reply(std::span<const std::uint8_t> datagram);

// True when `address` answered one echo request within the wait. Blocking;
// every failure, including a system that forbids ping sockets, is false.
bool icmp_echo(Ipv4Address address);

}  // namespace vuvi
