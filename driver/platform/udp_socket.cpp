/*
 * Wraps one IPv4 UDP socket descriptor: Open creates it, Bind and EnableBroadcast prepare it,
 * SendTo and ReceiveFrom move single datagrams, and WaitReadable blocks in poll until data
 * arrives, a WakeEvent is set or the time runs out. Addresses stay in host order at the interface
 * and change to network order only in ToSockaddr and when a peer is read back. The descriptor has
 * a single owner: a move hands it over and leaves -1 behind, and Close or the destructor closes
 * it.
 */
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/debug_trace.h"

namespace qm207::platform {
namespace {

sockaddr_in ToSockaddr(uint32_t address, uint16_t port) {
  sockaddr_in record{};
  record.sin_family = AF_INET;
  record.sin_port = htons(port);
  record.sin_addr.s_addr = htonl(address);
  return record;
}

}  // namespace

// The source is left at -1 so that its destructor closes nothing.
UdpSocket::UdpSocket(UdpSocket &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket &UdpSocket::operator=(UdpSocket &&other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool UdpSocket::Open() {
  // Closing first keeps a second Open from leaking the earlier descriptor.
  Close();
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return fd_ >= 0;
}

void UdpSocket::Close() {
  if (fd_ >= 0) close(std::exchange(fd_, -1));
}

bool UdpSocket::Bind(uint32_t address, uint16_t port, bool reuse_address, int *error_code) {
  if (error_code) *error_code = 0;
  if (fd_ < 0) return false;
  bool bound = true;
  // SO_REUSEADDR has to be set before bind to take effect; errno is read straight after whichever
  // of the two calls failed.
  if (reuse_address) {
    const int on = 1;
    bound = setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
  }
  if (bound) {
    const sockaddr_in local = ToSockaddr(address, port);
    bound = bind(fd_, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0;
  }
  if (!bound && error_code) *error_code = errno;
  return bound;
}

bool UdpSocket::EnableBroadcast() {
  const int on = 1;
  return fd_ >= 0 && setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

uint16_t UdpSocket::LocalPort() const {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  // After binding port 0, getsockname is the only way to learn which port the system picked.
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr *>(&local), &size) != 0) return 0;
  return ntohs(local.sin_port);
}

long UdpSocket::SendTo(std::span<const uint8_t> bytes, const Ipv4Endpoint &to) {
  if (fd_ < 0) return -1;
  const sockaddr_in peer = ToSockaddr(to.address, to.port);
  // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE; a short send or -1 is traced as failed.
  const ssize_t sent = sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr *>(&peer), sizeof peer);
  if (DebugTraceEnabled()) {
    TraceDatagram(sent == static_cast<ssize_t>(bytes.size()) ? "sent to" : "FAILED send to", to,
                  bytes);
  }
  return sent;
}

std::optional<UdpSocket::Datagram> UdpSocket::ReceiveFrom(std::span<uint8_t> buffer,
                                                          int *error_code) {
  if (error_code) *error_code = 0;
  if (fd_ < 0) {
    if (error_code) *error_code = EBADF;
    return std::nullopt;
  }
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  // MSG_TRUNC reports the datagram's full length, so a caller can tell a cut datagram.
  const ssize_t got = recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr *>(&peer), &size);
  if (got < 0) {
    if (error_code) *error_code = errno;
    return std::nullopt;
  }
  Datagram datagram;
  datagram.full_size = static_cast<size_t>(got);
  // With MSG_TRUNC, recvfrom returns the wire length: a 1500-byte datagram read into a 512-byte
  // buffer gives full_size 1500, size 512 and Truncated() true.
  datagram.size = std::min(datagram.full_size, buffer.size());
  datagram.from = {ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)};
  if (DebugTraceEnabled()) {
    TraceDatagram(datagram.Truncated() ? "received (cut) from" : "received from", datagram.from,
                  buffer.first(datagram.size));
  }
  return datagram;
}

UdpSocket::WaitResult UdpSocket::WaitReadable(std::chrono::milliseconds timeout,
                                              const WakeEvent *wake) const {
  if (fd_ < 0) return WaitResult::kFailed;
  pollfd entries[2] = {{fd_, POLLIN, 0}, {wake ? wake->Fd() : -1, POLLIN, 0}};
  // The wake entry is polled only when an event with a valid descriptor was given.
  const nfds_t count = wake && wake->Valid() ? 2 : 1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int ready = poll(entries, count, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return WaitResult::kFailed;
    }
    if (ready == 0) return WaitResult::kTimedOut;
    // The wake event is checked before the socket, so a stop wins when both are ready.
    if (count == 2 && (entries[1].revents & POLLIN)) return WaitResult::kWoken;
    if (entries[0].revents & POLLIN) return WaitResult::kReadable;
    return WaitResult::kFailed;  // POLLERR, POLLNVAL and the like
  }
}

}  // namespace qm207::platform
