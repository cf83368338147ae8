/*
 * Checks the ICMP echo code without a network: the bytes of the request, the checksum inside them,
 * and the decision whether a received datagram is an answer. The reply cases reuse the request
 * bytes with another type, or build a datagram with an IPv4 header in front, since both forms must
 * be recognised.
 */
#include "net/icmp_echo.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vuvi {
namespace {

TEST(EchoRequest, ExactBytes) {
  // The checksum is computed with its own field as zero: the 16-bit words add up to 0x13438, the
  // carry folds in to give 0x3439, and the complement is 0xCBC6.
  const std::array<std::uint8_t, 16> expected = {
      8,    0,                                       // echo request, code 0
      0xCB, 0xC6,                                    // checksum
      0,    0,                                       // identifier
      0,    1,                                       // sequence number
      'K',  'A',  'L', 'V', 'E', 'R', 'O', 'N',     // payload
  };
  EXPECT_EQ(echo_request_bytes(), expected);
  // A correct checksum makes the whole message sum to zero.
  EXPECT_EQ(internet_checksum(echo_request_bytes()), 0);
}

TEST(InternetChecksum, Table) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint16_t checksum;
  };
  // In the last case 0x8000 three times is 0x18000, which folds to 0x8001 and complements to
  // 0x7FFE.
  const std::vector<Case> cases = {
      {{}, 0xFFFF},
      {{0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}, 0x220D},  // RFC 1071's worked example
      {{0xAB}, 0x54FF},                                            // odd length: padded with a zero byte
      {{0x12, 0x34, 0x56}, 0x97CB},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0x0000},  // carries folded back in
      {{0x80, 0x00, 0x80, 0x00, 0x80, 0x00}, 0x7FFE},
  };
  for (const auto& c : cases) EXPECT_EQ(internet_checksum(c.bytes), c.checksum) << c.bytes.size() << " bytes";
}

TEST(EchoReply, WhatCountsAsAnAnswer) {
  auto with_header = [](std::uint8_t icmp_type, std::size_t icmp_bytes) {
    std::vector<std::uint8_t> datagram(20 + icmp_bytes, 0);
    datagram[0] = 0x45;  // IPv4, 20-byte header
    // With no ICMP bytes the vector ends at index 19, so this write would run past it.
    if (icmp_bytes > 0) datagram[20] = icmp_type;
    return datagram;
  };
  const auto bytes = echo_request_bytes();
  const std::vector<std::uint8_t> request(bytes.begin(), bytes.end());
  std::vector<std::uint8_t> reply = request;
  // Only the type changes; the checksum stays that of the request, so acceptance does not depend
  // on it.
  reply[0] = 0;
  std::vector<std::uint8_t> unreachable = reply;
  unreachable[0] = 3;
  struct Case {
    std::string name;
    std::vector<std::uint8_t> datagram;
    bool accepted;
  };
  // The first byte tells the forms apart: 0x45 means a header to skip, 0 is a bare echo reply.
  const std::vector<Case> cases = {
      {"bare echo reply", reply, true},
      {"one zero byte", {0}, true},
      {"reply behind an IPv4 header", with_header(0, 16), true},
      {"shortest reply behind a header", with_header(0, 1), true},
      {"destination unreachable", unreachable, false},
      {"unreachable behind a header", with_header(3, 16), false},
      {"our own request", request, false},
      {"header alone", with_header(0, 0), false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_echo_reply(c.datagram), c.accepted) << c.name;
}

}  // namespace
}  // namespace vuvi
