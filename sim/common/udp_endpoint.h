// Small UDP pieces the simulated units stand on: an address and port, a bound socket, and an
// event that wakes a thread waiting in poll.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm207::sim {

struct Endpoint {
  std::string address;  // dotted IPv4
  std::uint16_t port = 0;
  bool operator==(const Endpoint &) const = default;
  std::string text() const { return address + ":" + std::to_string(port); }
};

sockaddr_in to_sockaddr(const Endpoint &endpoint);  // throws std::invalid_argument

struct Datagram {
  std::vector<std::uint8_t> bytes;
  Endpoint from;
};

class UdpSocket {
 public:
  // Binds `address`:`port`. With `shared`, the port may be shared with other sockets that
  // also ask for it (SO_REUSEADDR); a port of 0 is chosen by the system among ports no other
  // socket holds, and only then opened for sharing. Throws std::system_error.
  UdpSocket(const std::string &address, std::uint16_t port, bool shared);
  ~UdpSocket();
  UdpSocket(UdpSocket &&other) noexcept;
  UdpSocket &operator=(UdpSocket &&other) noexcept;
  UdpSocket(const UdpSocket &) = delete;
  UdpSocket &operator=(const UdpSocket &) = delete;

  int fd() const { return fd_; }
  std::uint16_t local_port() const;
  // One datagram if one is waiting, without blocking.
  std::optional<Datagram> receive();
  // True when the whole datagram went.
  bool send_to(std::span<const std::uint8_t> bytes, const Endpoint &to);

 private:
  int fd_ = -1;
};

class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent &) = delete;
  WakeEvent &operator=(const WakeEvent &) = delete;
  int fd() const { return fd_; }
  void signal();
  void clear();

 private:
  int fd_ = -1;
};

}  // namespace qm207::sim
