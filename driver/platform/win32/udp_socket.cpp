// The Windows twin of the UDP socket, on Winsock 2. Sockets are non-blocking; a wait
// associates the socket with an event object and waits on it beside the wake event.
#include "platform/udp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/debug_trace.h"
#include "platform/win32/winsock_startup.h"

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace qm207::platform {
namespace {

SOCKET AsSocket(NativeHandle handle) {
  return static_cast<SOCKET>(handle);
}

sockaddr_in ToSockaddr(uint32_t address, uint16_t port) {
  sockaddr_in record{};
  record.sin_family = AF_INET;
  record.sin_port = htons(port);
  record.sin_addr.s_addr = htonl(address);
  return record;
}

// Callers compare with errno values, as on POSIX systems.
int ErrnoOfLastError() {
  switch (WSAGetLastError()) {
    case WSAEWOULDBLOCK:
      return EAGAIN;
    case WSAEINTR:
      return EINTR;
    case WSAEACCES:
      return EACCES;
    case WSAEADDRINUSE:
      return EADDRINUSE;
    case WSAENOTSOCK:
      return EBADF;
    default:
      return EIO;
  }
}

DWORD WaitMilliseconds(std::chrono::milliseconds left) {
  return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
}

}  // namespace

UdpSocket::UdpSocket(UdpSocket &&other) noexcept : fd_(std::exchange(other.fd_, kNoHandle)) {}

UdpSocket &UdpSocket::operator=(UdpSocket &&other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, kNoHandle);
  }
  return *this;
}

bool UdpSocket::Open() {
  Close();
  if (!WinsockStarted()) return false;
  const SOCKET s =
      WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return false;
  u_long non_blocking = 1;
  if (ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
    closesocket(s);
    return false;
  }
  // A port-unreachable answer to an earlier datagram would otherwise fail the next receive;
  // on POSIX systems an unconnected UDP socket never reports it.
  BOOL report = FALSE;
  DWORD unused = 0;
  WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &unused, nullptr, nullptr);
  fd_ = static_cast<NativeHandle>(s);
  return true;
}

void UdpSocket::Close() {
  if (IsOpen()) closesocket(AsSocket(std::exchange(fd_, kNoHandle)));
}

bool UdpSocket::Bind(uint32_t address, uint16_t port, bool reuse_address, int *error_code) {
  if (error_code) *error_code = 0;
  if (!IsOpen()) return false;
  bool bound = true;
  if (reuse_address) {
    const BOOL on = TRUE;
    bound = setsockopt(AsSocket(fd_), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&on),
                       sizeof on) == 0;
  }
  if (bound) {
    const sockaddr_in local = ToSockaddr(address, port);
    bound = bind(AsSocket(fd_), reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0;
  }
  if (!bound && error_code) *error_code = ErrnoOfLastError();
  return bound;
}

bool UdpSocket::EnableBroadcast() {
  const BOOL on = TRUE;
  return IsOpen() && setsockopt(AsSocket(fd_), SOL_SOCKET, SO_BROADCAST,
                                reinterpret_cast<const char *>(&on), sizeof on) == 0;
}

uint16_t UdpSocket::LocalPort() const {
  sockaddr_in local{};
  int size = sizeof local;
  if (!IsOpen() || getsockname(AsSocket(fd_), reinterpret_cast<sockaddr *>(&local), &size) != 0)
    return 0;
  return ntohs(local.sin_port);
}

long UdpSocket::SendTo(std::span<const uint8_t> bytes, const Ipv4Endpoint &to) {
  if (!IsOpen()) return -1;
  const sockaddr_in peer = ToSockaddr(to.address, to.port);
  const int sent = sendto(AsSocket(fd_), reinterpret_cast<const char *>(bytes.data()),
                          static_cast<int>(bytes.size()), 0,
                          reinterpret_cast<const sockaddr *>(&peer), sizeof peer);
  if (DebugTraceEnabled()) {
    TraceDatagram(sent == static_cast<int>(bytes.size()) ? "sent to" : "FAILED send to", to, bytes);
  }
  return sent == SOCKET_ERROR ? -1 : sent;
}

std::optional<UdpSocket::Datagram> UdpSocket::ReceiveFrom(std::span<uint8_t> buffer,
                                                          int *error_code) {
  if (error_code) *error_code = 0;
  if (!IsOpen()) {
    if (error_code) *error_code = EBADF;
    return std::nullopt;
  }
  sockaddr_in peer{};
  int size = sizeof peer;
  const int got =
      recvfrom(AsSocket(fd_), reinterpret_cast<char *>(buffer.data()),
               static_cast<int>(buffer.size()), 0, reinterpret_cast<sockaddr *>(&peer), &size);
  Datagram datagram;
  if (got == SOCKET_ERROR) {
    // A datagram larger than the buffer arrives cut; Winsock does not tell its full length,
    // only that it was longer.
    if (WSAGetLastError() != WSAEMSGSIZE) {
      const int error = ErrnoOfLastError();
      // A port-unreachable report left over from a send is no failure of this socket.
      if (error_code) *error_code = WSAGetLastError() == WSAECONNRESET ? EAGAIN : error;
      return std::nullopt;
    }
    datagram.size = buffer.size();
    datagram.full_size = buffer.size() + 1;
  } else {
    datagram.size = datagram.full_size = static_cast<size_t>(got);
  }
  datagram.from = {ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port)};
  if (DebugTraceEnabled()) {
    TraceDatagram(datagram.Truncated() ? "received (cut) from" : "received from", datagram.from,
                  buffer.first(datagram.size));
  }
  return datagram;
}

UdpSocket::WaitResult UdpSocket::WaitReadable(std::chrono::milliseconds timeout,
                                              const WakeEvent *wake) const {
  if (!IsOpen()) return WaitResult::kFailed;
  const SOCKET s = AsSocket(fd_);
  WSAEVENT readable = WSACreateEvent();
  if (readable == WSA_INVALID_EVENT) return WaitResult::kFailed;
  // Associating the socket records FD_READ at once when a datagram is already waiting.
  if (WSAEventSelect(s, readable, FD_READ) != 0) {
    WSACloseEvent(readable);
    return WaitResult::kFailed;
  }
  // The wake event comes first: when both are set, the wake wins, as on POSIX systems. The
  // socket's event is new, so it is set only by a datagram waiting now or arriving in time.
  HANDLE events[2];
  DWORD count = 0;
  const bool wakeable = wake && wake->Valid();
  if (wakeable) events[count++] = reinterpret_cast<HANDLE>(wake->Fd());
  events[count++] = readable;
  const DWORD waited = WaitForMultipleObjects(count, events, FALSE, WaitMilliseconds(timeout));
  WaitResult result = WaitResult::kFailed;
  if (waited == WAIT_TIMEOUT) result = WaitResult::kTimedOut;
  if (waited == WAIT_OBJECT_0 + count - 1) result = WaitResult::kReadable;
  if (wakeable && waited == WAIT_OBJECT_0) result = WaitResult::kWoken;
  WSAEventSelect(s, nullptr, 0);  // the socket stays non-blocking
  WSACloseEvent(readable);
  return result;
}

}  // namespace qm207::platform
