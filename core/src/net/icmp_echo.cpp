#include "net/icmp_echo.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vuvi {

namespace {

constexpr std::uint8_t kEchoRequestType = 8;
constexpr std::uint8_t kEchoReplyType = 0;
constexpr std::uint16_t kSequence = 1;
constexpr char kPayload[] = "KALVERON";  // eight bytes on the wire, no terminator
constexpr std::size_t kIpv4HeaderSize = 20;
constexpr std::size_t kMaxReplySize = 128;

// Owns one socket; closes it on every way out.
class SocketFd {
 public:
  explicit SocketFd(int fd) : fd_(fd) {}
  ~SocketFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

sockaddr_in socket_address(Ipv4Address address) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = 0;
  target.sin_addr.s_addr = htonl(address);
  return target;
}

}  // namespace

std::uint16_t internet_checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  if (i < bytes.size()) sum += static_cast<std::uint32_t>(bytes[i] << 8);  // odd byte, padded with zero
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::array<std::uint8_t, kEchoRequestSize> echo_request_bytes() {
  std::array<std::uint8_t, kEchoRequestSize> request{};
  request[0] = kEchoRequestType;
  request[1] = 0;  // code
  // Bytes 2-3 stay 0 while the checksum is computed; 4-5 are the identifier 0.
  request[6] = static_cast<std::uint8_t>(kSequence >> 8);
  request[7] = static_cast<std::uint8_t>(kSequence & 0xFF);
  std::memcpy(request.data() + 8, kPayload, 8);
  std::uint16_t checksum = internet_checksum(request);
  request[2] = static_cast<std::uint8_t>(checksum >> 8);
  request[3] = static_cast<std::uint8_t>(checksum & 0xFF);
  return request;
}

bool is_echo_reply(std::span<const std::uint8_t> datagram) {
  if (!datagram.empty() && datagram[0] == kEchoReplyType) return true;
  return datagram.size() > kIpv4HeaderSize && datagram[kIpv4HeaderSize] == kEchoReplyType;
}

bool icmp_echo(Ipv4Address address) {
  SocketFd socket_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
  // Fails where the system does not let this user open ping sockets.
  if (!socket_fd.valid()) return false;

  timeval timeout{};
  timeout.tv_sec = 1;
  timeout.tv_usec = 500'000;
  if (::setsockopt(socket_fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) return false;

  const auto request = echo_request_bytes();
  const sockaddr_in target = socket_address(address);
  if (::sendto(socket_fd.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target),
               sizeof target) != static_cast<ssize_t>(request.size())) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + kEchoWait;

  // The deadline is checked before each receive only; the receive time-out
  // bounds the wait behind it.
  while (std::chrono::steady_clock::now() < deadline) {
    std::uint8_t reply[kMaxReplySize];
    sockaddr_in sender{};
    socklen_t sender_size = sizeof sender;
    ssize_t received = ::recvfrom(socket_fd.get(), reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&sender),
                                  &sender_size);
    if (received < 0) {
      if (errno == EINTR) continue;  // a signal is no answer either way; the deadline still holds
      return false;                  // time-out or an error reported for the request
    }
    bool from_target = sender_size >= sizeof sender && sender.sin_family == AF_INET &&
                       sender.sin_addr.s_addr == target.sin_addr.s_addr;
    if (from_target && is_echo_reply(std::span<const std::uint8_t>(reply, static_cast<std::size_t>(received)))) {
      return true;
    }
  }
  return false;
}

}  // namespace vuvi
