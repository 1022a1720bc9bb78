// A host-side UDP socket for tests of the simulated unit: send, and receive with a bounded
// wait. Plain POSIX, so nothing of the unit's own code stands on both sides.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm207::sim::testing {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters only, with no terminating zero: "fff" becomes three bytes.
inline Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// One datagram with its sender: the address as dotted text and the port in host byte order.
struct Received {
  Bytes bytes;
  std::string address;
  std::uint16_t port = 0;
  // Zero bytes are kept, so the text can hold them.
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// Owns one IPv4 datagram socket, bound when constructed and closed when destroyed; copying is
// deleted so the descriptor is never closed twice.
class UdpTestClient {
 public:
  explicit UdpTestClient(const std::string &address = "127.0.0.1", bool broadcast = false) {
    // Close-on-exec keeps the socket out of programs that a test starts.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    // Without SO_BROADCAST the kernel refuses sendto to a broadcast address; the result of
    // setsockopt is not checked.
    if (broadcast) {
      const int one = 1;
      ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    }
    // Port 0 lets the system choose the port; port() reports which one it chose.
    sockaddr_in sa = make(address, 0);
    if (::bind(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0)
      throw std::runtime_error("bind " + address);
  }
  ~UdpTestClient() { ::close(fd_); }
  UdpTestClient(const UdpTestClient &) = delete;
  UdpTestClient &operator=(const UdpTestClient &) = delete;

  // Reads back the port that bind was given by the system; the result of getsockname is not
  // checked.
  std::uint16_t port() const {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr *>(&sa), &length);
    return ntohs(sa.sin_port);
  }

  // Throws unless the whole datagram was sent in one call.
  void send(const std::string &address, std::uint16_t port, const Bytes &bytes) {
    sockaddr_in sa = make(address, port);
    if (::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&sa),
                 sizeof sa) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("sendto");
  }
  void send(const std::string &address, std::uint16_t port, std::string_view text) {
    send(address, port, bytes_of(text));
  }

  // Waits up to `timeout` for one datagram; a timeout or a failed poll or recvfrom gives
  // std::nullopt. At most 2048 bytes are kept, since recvfrom drops the rest of a longer datagram.
  std::optional<Received> receive(std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    Bytes buffer(2048);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr *>(&from), &length);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    return Received{std::move(buffer), text, ntohs(from.sin_port)};
  }

  // Everything that arrives within `window`.
  std::vector<Received> receive_all(std::chrono::milliseconds window) {
    std::vector<Received> all;
    // One deadline for the whole window: each wait gets only what remains, so a datagram at 100 ms
    // of a 300 ms window leaves at most 200 ms for the next.
    const auto end = std::chrono::steady_clock::now() + window;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      auto received = receive(left);
      // The first wait that ends without a datagram ends the collection, even if time remains.
      if (!received) break;
      all.push_back(std::move(*received));
    }
    return all;
  }

 private:
  // Throws std::invalid_argument for text that is not a dotted IPv4 address; the port is stored in
  // network byte order.
  static sockaddr_in make(const std::string &address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
      throw std::invalid_argument(address);
    return sa;
  }
  int fd_ = -1;
};

}  // namespace qm207::sim::testing
