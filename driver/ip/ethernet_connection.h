// The connection to one networked unit: its identity as discovery found it, the UDP socket
// the host talks to it through, and the exchanges that need a reply (lock, EEPROM).
// Made by discovery (socket closed), owned by the discovery list until an open function
// takes it, then by the unit's OperationManagerIp.
//
// Only datagrams from the unit's own address and port count: anything else arriving on the
// socket is dropped, so a stray datagram can neither answer an exchange nor end contact.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "UsbQm207.h"
#include "device/eeprom_image.h"
#include "ip/announcement.h"
#include "platform/udp_socket.h"
#include "platform/wake_event.h"

namespace qm207 {

// The socket could not be made or bound (the open function reports 3 for it).
inline constexpr VornStatus kConnectionSocketFailed = 0x106;

// Replies to exchanges are read into a buffer of this size; a longer lock reply fails the
// exchange, a longer EEPROM reply still carries its image in the bytes kept.
inline constexpr std::size_t kReplyBufferSize = 260;

inline constexpr std::string_view kLockGranted = "Lock Success";
inline constexpr std::string_view kLockGrantedAgain =
    "Lock Success (already locked to this machine)";
inline constexpr std::string_view kAliveReply = "Alive";
// The acknowledgements of a conversion command and of a mains command.
inline constexpr std::string_view kConvertingReply = "Converting";
inline constexpr std::string_view kMainsChangedReply = "Mains Changed";

// A reply compared as text: up to its first NUL or the end of the datagram.
std::string_view ReplyText(std::span<const std::uint8_t> datagram);

// What a converting unit sends without being asked: a conversion packet, or the acknowledgement
// of a conversion or mains command. A program that ended without giving its unit back leaves it
// converting, and the unit streams these to the next program of the same computer that takes
// its lock, before and between the replies to that program's exchanges.
bool IsUnsolicitedTraffic(std::span<const std::uint8_t> datagram);

class EthernetConnection {
 public:
  // From a unit's announcement, received from source.
  EthernetConnection(const ip::Announcement &announcement, const platform::Ipv4Endpoint &source);
  EthernetConnection(const EthernetConnection &) = delete;
  EthernetConnection &operator=(const EthernetConnection &) = delete;

  const std::string &AddressText() const { return addressText_; }
  const std::string &Name() const { return name_; }
  const std::array<std::uint8_t, 6> &Mac() const { return mac_; }
  std::uint16_t Port() const { return unit_.port; }
  const std::string &Serial() const { return serial_; }
  const platform::Ipv4Endpoint &Unit() const { return unit_; }
  bool IsOpen() const;
  bool IsLocked() const;

  // Makes and binds the socket (any local address, a port the system chooses): 0, or 0x106.
  // An open connection is left as it is.
  VornStatus OpenSocket();
  void CloseSocket();

  // Sends one datagram to the unit; true when every byte went. The sends of all threads are
  // serialised here.
  bool Send(std::span<const std::uint8_t> bytes);

  // Asks for the unit's lock: 0 with `locked` telling whether it was granted, or 7.
  VornStatus ExchangeLock(bool &locked);
  // Gives the lock up ("3") when this host holds it.
  void GiveUpLock();
  // Asks for the EEPROM image: 0 (image filled, checksum good, success set), 7 (no usable
  // reply) or 10 (reply short or failing its checksum). With `on_alive`, an "Alive" that
  // arrives first (the answer to a keep-alive already running) is handed to it and the wait
  // goes on, instead of being taken for a short EEPROM reply.
  VornStatus ReadEeprom(EepromImage &image, bool &success,
                        const std::function<void()> &on_alive = {});

  enum class Received { kDatagram, kNothing, kFailed };
  // Waits up to `timeout` (or until `wake` is set) for one datagram from the unit and stores
  // it in `buffer`. kNothing: time up, woken, or a datagram of another sender (dropped);
  // kFailed: the socket failed or is closed. `cut` tells a datagram longer than the buffer.
  Received ReceiveFromUnit(std::span<std::uint8_t> buffer, std::size_t &size, bool &cut,
                           std::chrono::milliseconds timeout,
                           const platform::WakeEvent *wake = nullptr);

 private:
  // Waits for the unit's reply to an exchange, bounded by the reply time-out; when that
  // passes the unit is taken as gone and the socket is closed. Unsolicited traffic is passed
  // over. A reply longer than the reply buffer fails unless `accept_cut`, which keeps its first
  // kReplyBufferSize bytes.
  VornStatus ReceiveReply(std::vector<std::uint8_t> &reply, bool accept_cut = false,
                          const std::function<void()> &on_alive = {});

  std::string addressText_;
  std::string name_ = "QM207";
  std::array<std::uint8_t, 6> mac_{};
  std::string serial_;
  platform::Ipv4Endpoint unit_;

  // Guards the socket's life and every send; receives run on one thread at a time (the
  // opening thread, then the worker) and never while the socket is being closed.
  mutable std::mutex sendLock_;
  platform::UdpSocket socket_;
  bool locked_ = false;
};

}  // namespace qm207
