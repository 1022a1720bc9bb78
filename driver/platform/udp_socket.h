// A UDP socket over IPv4 and its addresses: the socket calls of the Ethernet transport.
// Every datagram sent or received through it is traced when QM207_DEBUG=1.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/native_handle.h"
#include "platform/wake_event.h"

namespace qm207::platform {

// An IPv4 address and UDP port, both in host order.
struct Ipv4Endpoint {
  uint32_t address = 0;
  uint16_t port = 0;

  // "%d.%d.%d.%d" of the address.
  std::string AddressText() const;
  friend bool operator==(const Ipv4Endpoint &, const Ipv4Endpoint &) = default;
};

// Dotted-quad IPv4 text ("a.b.c.d", decimal) to a host-order address; nullopt for anything
// else. Bad text never becomes the broadcast address.
std::optional<uint32_t> ParseIpv4(std::string_view text);

inline constexpr uint32_t kAnyAddress = 0;

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket() { Close(); }
  UdpSocket(UdpSocket &&other) noexcept;
  UdpSocket &operator=(UdpSocket &&other) noexcept;
  UdpSocket(const UdpSocket &) = delete;
  UdpSocket &operator=(const UdpSocket &) = delete;

  // Makes a new socket; false when the system refuses one.
  bool Open();
  bool IsOpen() const { return fd_ != kNoHandle; }
  void Close();

  // Binds to address:port (port 0: the system chooses). reuse_address sets SO_REUSEADDR first.
  // On failure *error_code (when given) receives the reason (EACCES: a port below 1024
  // without the privilege to bind it).
  bool Bind(uint32_t address, uint16_t port, bool reuse_address = false, int *error_code = nullptr);
  bool EnableBroadcast();
  // The local port the socket is bound to, 0 when unknown.
  uint16_t LocalPort() const;

  // Sends one datagram; returns the number of bytes sent, or -1.
  long SendTo(std::span<const uint8_t> bytes, const Ipv4Endpoint &to);

  struct Datagram {
    size_t size = 0;       // bytes stored in the buffer
    size_t full_size = 0;  // length of the datagram on the wire (larger when cut)
    Ipv4Endpoint from;
    bool Truncated() const { return full_size > size; }
  };
  // Takes one waiting datagram without blocking; nullopt when none is waiting or the
  // receive failed (error_code tells which: EAGAIN when nothing was waiting).
  std::optional<Datagram> ReceiveFrom(std::span<uint8_t> buffer, int *error_code = nullptr);

  enum class WaitResult { kReadable, kWoken, kTimedOut, kFailed };
  // Waits until a datagram is waiting, the wake event is set or the time is up.
  WaitResult WaitReadable(std::chrono::milliseconds timeout, const WakeEvent *wake = nullptr) const;

 private:
  NativeHandle fd_ = kNoHandle;
};

}  // namespace qm207::platform
