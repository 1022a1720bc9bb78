/*
 * Wraps the POSIX calls the simulator's networking rests on. It parses a dotted IPv4 address into
 * a socket address. A non-blocking UDP socket owns its descriptor and closes it on destruction or
 * move-assignment. An eventfd counter wakes a thread blocked in poll by becoming readable.
 */
#include "common/udp_endpoint.h"

#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace qm207::sim {
namespace {
[[noreturn]] void throw_errno(const std::string &what) {
  throw std::system_error(errno, std::generic_category(), what);
}
void set_reuse(int fd) {
  const int one = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) throw_errno("SO_REUSEADDR");
}
}  // namespace

sockaddr_in to_sockaddr(const Endpoint &endpoint) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(endpoint.port);
  // Host names are not resolved; only a literal dotted IPv4 address passes.
  if (inet_pton(AF_INET, endpoint.address.c_str(), &sa.sin_addr) != 1)
    throw std::invalid_argument("not an IPv4 address: " + endpoint.address);
  return sa;
}

UdpSocket::UdpSocket(const std::string &address, std::uint16_t port, bool shared) {
  const sockaddr_in sa = to_sockaddr({address, port});
  // Non-blocking so receive can drain a socket until it is empty; close-on-exec keeps the
  // descriptor out of child processes.
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw_errno("socket");
  // A throwing constructor never runs the destructor, so the catch below closes the descriptor
  // before passing the error on.
  try {
    // A port the system picks must be one nobody shares yet, so ask for sharing after it.
    if (shared && port != 0) set_reuse(fd_);
    if (::bind(fd_, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0)
      throw_errno("bind " + address + ":" + std::to_string(port));
    if (shared && port == 0) set_reuse(fd_);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left holding -1, so its destructor closes nothing.
UdpSocket::UdpSocket(UdpSocket &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket &UdpSocket::operator=(UdpSocket &&other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::uint16_t UdpSocket::local_port() const {
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  if (getsockname(fd_, reinterpret_cast<sockaddr *>(&sa), &length) != 0) throw_errno("getsockname");
  return ntohs(sa.sin_port);
}

std::optional<Datagram> UdpSocket::receive() {
  // Datagrams longer than 2048 bytes arrive cut to that length.
  std::vector<std::uint8_t> buffer(2048);
  sockaddr_in from{};
  socklen_t length = sizeof from;
  const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr *>(&from), &length);
  // Any failure, including an empty queue, reads as no datagram.
  if (n < 0) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  return Datagram{std::move(buffer), Endpoint{text, ntohs(from.sin_port)}};
}

bool UdpSocket::send_to(std::span<const std::uint8_t> bytes, const Endpoint &to) {
  const sockaddr_in sa = to_sockaddr(to);
  const ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
  return n == static_cast<ssize_t>(bytes.size());
}

// The counter starts at 0, so the descriptor is not readable until signal is called.
WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) throw_errno("eventfd");
}

WakeEvent::~WakeEvent() {
  ::close(fd_);
}

void WakeEvent::signal() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

void WakeEvent::clear() {
  std::uint64_t value = 0;
  // One read returns the whole count and resets it to 0, however many signals came before.
  [[maybe_unused]] const ssize_t n = ::read(fd_, &value, sizeof value);
}

}  // namespace qm207::sim
