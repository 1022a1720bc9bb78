// Test helpers: a UDP peer on a loopback address that plays a unit by hand, and the
// environment that keeps discovery on loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ip/ethernet_timing.h"

namespace qm207::test {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

inline sockaddr_in MakeAddress(const std::string &address, uint16_t port) {
  sockaddr_in record{};
  record.sin_family = AF_INET;
  record.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &record.sin_addr);
  return record;
}

// One UDP socket bound to address:port (port 0: any free one).
class FakePeer {
 public:
  explicit FakePeer(const std::string &address = "127.0.0.1", uint16_t port = 0,
                    bool reuse = false) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (reuse) setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = MakeAddress(address, port);
    bound_ = bind(fd_, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0;
    socklen_t size = sizeof local_;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&local_), &size);
  }
  ~FakePeer() { close(fd_); }
  FakePeer(const FakePeer &) = delete;
  FakePeer &operator=(const FakePeer &) = delete;

  bool Bound() const { return bound_; }
  uint16_t Port() const { return ntohs(local_.sin_port); }

  struct Datagram {
    Bytes bytes;
    sockaddr_in from{};
    uint16_t FromPort() const { return ntohs(from.sin_port); }
  };
  // Waits up to timeout for one datagram.
  std::optional<Datagram> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    Datagram datagram;
    datagram.bytes.resize(65536);
    socklen_t size = sizeof datagram.from;
    const ssize_t got = recvfrom(fd_, datagram.bytes.data(), datagram.bytes.size(), 0,
                                 reinterpret_cast<sockaddr *>(&datagram.from), &size);
    if (got < 0) return std::nullopt;
    datagram.bytes.resize(static_cast<size_t>(got));
    return datagram;
  }
  void SendTo(const Bytes &bytes, const sockaddr_in &to) {
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
  }
  void SendTo(const Bytes &bytes, const std::string &address, uint16_t port) {
    SendTo(bytes, MakeAddress(address, port));
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
  sockaddr_in local_{};
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Points discovery at loopback: probes go to 127.255.255.255:probe_port from a port the
// system chooses, and every wait of the transport is short.
class LoopbackDiscovery {
 public:
  explicit LoopbackDiscovery(uint16_t probe_port)
      : port_text_(std::to_string(probe_port)),
        broadcast_("QM207_BROADCAST_ADDRESS", "127.255.255.255"),
        port_("QM207_DISCOVERY_PORT", port_text_.c_str()),
        local_port_("QM207_DISCOVERY_LOCAL_PORT", "0"),
        timings_(FastTimings()) {}

  static ip::EthernetTimings FastTimings() {
    ip::EthernetTimings timings;
    timings.broadcast_wait = std::chrono::milliseconds(100);
    timings.probe_wait = std::chrono::milliseconds(100);
    timings.keep_alive_interval = std::chrono::milliseconds(200);
    timings.reply_timeout = std::chrono::milliseconds(300);
    timings.idle_poll = std::chrono::milliseconds(10);
    return timings;
  }

 private:
  std::string port_text_;
  ScopedEnv broadcast_, port_, local_port_;
  ip::ScopedEthernetTimings timings_;
};

// A UDP port nobody on loopback uses at the moment (for the probe port of a test).
inline uint16_t FreeUdpPort() {
  FakePeer probe("127.0.0.1", 0);
  return probe.Port();
}

}  // namespace qm207::test
