// The connection to one networked unit: its identity as discovery found it, the UDP socket
// the host talks to it through, and the exchanges that need a reply (lock, EEPROM).
// Made by discovery (socket closed), owned by the discovery list until an open function
// takes it, then by the unit's OperationManagerIp.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "ip/announcement.h"
#include "platform/udp_socket.h"

namespace qm207::ip {

// Result codes of the exchanges (the transport's own; the open function turns those other
// than 0, 7 and 10 into 3).
inline constexpr int kResultOk = 0;
inline constexpr int kResultCommsFailed = 7;
inline constexpr int kResultEepromBad = 10;
inline constexpr int kResultSocketFailed = 0x106;

inline constexpr size_t kEepromSize = 128;
// Replies are read into a buffer of this size; a longer one fails the exchange.
inline constexpr size_t kReplyBufferSize = 260;

inline constexpr std::string_view kLockGranted = "Lock Success";
inline constexpr std::string_view kLockGrantedAgain =
    "Lock Success (already locked to this machine)";
inline constexpr std::string_view kAliveReply = "Alive";

// A reply compared as text: up to its first NUL or the end of the datagram.
std::string_view ReplyText(std::span<const uint8_t> datagram);

class EthernetConnection {
 public:
  // From a unit's announcement, received from source.
  EthernetConnection(const Announcement &announcement, const platform::Ipv4Endpoint &source);
  EthernetConnection(const EthernetConnection &) = delete;
  EthernetConnection &operator=(const EthernetConnection &) = delete;

  const std::string &AddressText() const { return address_text_; }
  const std::string &Name() const { return name_; }
  const std::array<uint8_t, 6> &Mac() const { return mac_; }
  uint16_t Port() const { return unit_.port; }
  const std::string &Serial() const { return serial_; }
  const platform::Ipv4Endpoint &Unit() const { return unit_; }
  bool IsOpen() const;
  bool IsLocked() const { return locked_; }

  // Makes and binds the socket (any local address, a port the system chooses); 0 or 0x106.
  // An open connection is left as it is.
  int OpenSocket();
  void CloseSocket();

  // Sends one datagram to the unit; true when every byte went. Sends of all threads are
  // serialised here.
  bool Send(std::span<const uint8_t> bytes);

  // Asks for the unit's lock; 0 with *locked telling whether it was granted, or 7.
  int ExchangeLock(bool *locked);
  // Asks for the EEPROM image: 0 (image filled, checksum good, *success set), 7 (no reply)
  // or 10 (reply short or checksum wrong).
  int ReadEeprom(std::span<uint8_t, kEepromSize> image, bool *success);

  enum class Received { kDatagram, kNothing, kFailed };
  // Waits up to timeout (or until wake is set) for one datagram from the unit and stores it
  // in buffer. Datagrams of other senders are dropped. kNothing: time up, woken, or a
  // datagram of another sender; kFailed: the socket failed or is closed.
  Received ReceiveFromUnit(std::span<uint8_t> buffer, size_t *size, bool *cut,
                           std::chrono::milliseconds timeout,
                           const platform::WakeEvent *wake = nullptr);

 private:
  // Waits for the unit's reply to an exchange (bounded by the reply time-out; when it
  // passes, the socket is closed as the unit is taken as gone).
  int ReceiveReply(std::vector<uint8_t> *reply);

  std::string address_text_;
  std::string name_ = "QM207";
  std::array<uint8_t, 6> mac_{};
  std::string serial_;
  platform::Ipv4Endpoint unit_;

  mutable std::mutex send_lock_;
  platform::UdpSocket socket_;
  bool locked_ = false;
};

}  // namespace qm207::ip
