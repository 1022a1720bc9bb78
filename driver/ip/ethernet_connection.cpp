/*
 * Talks to one unit over its own UDP socket. A lock request, an EEPROM read and a lock release go
 * to the address and port the unit announced. ReceiveReply waits against one deadline for the
 * matching reply and passes over keep-alive messages and conversion traffic. sendLock_ guards the
 * socket and the lock flag for sends, open and close. A reply timeout closes the socket, so later
 * exchanges fail until OpenSocket runs again.
 */
#include "ip/ethernet_connection.h"

#include <cerrno>
#include <cstring>

#include "device/conversion_packet.h"
#include "ip/ethernet_timing.h"
#include "platform/debug_trace.h"

namespace qm207 {
namespace {

// The lock request is sent with its trailing NUL, five bytes in all.
constexpr std::uint8_t kAskLock[] = {'l', 'o', 'c', 'k', 0};
constexpr std::uint8_t kAskEeprom[] = {'2'};
constexpr std::uint8_t kGiveUpLock[] = {'3'};
constexpr std::string_view kEepromReplyLabel = "Eeprom";
// "Eeprom", one separator byte (not looked at), then the image.
constexpr std::size_t kEepromReplyHeader = kEepromReplyLabel.size() + 1;

}  // namespace

std::string_view ReplyText(std::span<const std::uint8_t> datagram) {
  const auto *bytes = reinterpret_cast<const char *>(datagram.data());
  // Stops at the first NUL, or at the end of the datagram when there is none, so the text never
  // reads past it.
  return std::string_view(bytes, strnlen(bytes, datagram.size()));
}

bool IsUnsolicitedTraffic(std::span<const std::uint8_t> datagram) {
  const std::string_view text = ReplyText(datagram);
  if (text == kConvertingReply || text == kMainsChangedReply) return true;
  // Only a datagram of exactly the packet size that also decodes counts as a conversion packet.
  return datagram.size() == kConversionPacketSize && DecodeConversionPacket(datagram).has_value();
}

EthernetConnection::EthernetConnection(const ip::Announcement &announcement,
                                       const platform::Ipv4Endpoint &source)
    : addressText_(source.AddressText()),
      mac_(announcement.mac),
      serial_(announcement.serial.substr(0, 10)),
      unit_{source.address, announcement.port} {}

bool EthernetConnection::IsOpen() const {
  std::lock_guard guard(sendLock_);
  return socket_.IsOpen();
}

bool EthernetConnection::IsLocked() const {
  std::lock_guard guard(sendLock_);
  return locked_;
}

VornStatus EthernetConnection::OpenSocket() {
  std::lock_guard guard(sendLock_);
  if (socket_.IsOpen()) return VORN_OK;
  if (!socket_.Open()) return kConnectionSocketFailed;
  // Port 0 lets the system choose, and on a bind failure the socket is closed so the next call
  // starts afresh.
  if (!socket_.Bind(platform::kAnyAddress, 0)) {
    socket_.Close();
    return kConnectionSocketFailed;
  }
  return VORN_OK;
}

void EthernetConnection::CloseSocket() {
  std::lock_guard guard(sendLock_);
  socket_.Close();
}

bool EthernetConnection::Send(std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(sendLock_);
  return socket_.SendTo(bytes, unit_) == static_cast<long>(bytes.size());
}

void EthernetConnection::GiveUpLock() {
  std::lock_guard guard(sendLock_);
  // Nothing is sent unless this host holds the lock and the socket is open, and the flag is
  // cleared whether or not the send succeeds.
  if (!locked_ || !socket_.IsOpen()) return;
  socket_.SendTo(kGiveUpLock, unit_);
  locked_ = false;
}

EthernetConnection::Received EthernetConnection::ReceiveFromUnit(std::span<std::uint8_t> buffer,
                                                                 std::size_t &size, bool &cut,
                                                                 std::chrono::milliseconds timeout,
                                                                 const platform::WakeEvent *wake) {
  size = 0;
  cut = false;
  switch (socket_.WaitReadable(timeout, wake)) {
    case platform::UdpSocket::WaitResult::kReadable:
      break;
    case platform::UdpSocket::WaitResult::kWoken:
    case platform::UdpSocket::WaitResult::kTimedOut:
      return Received::kNothing;
    case platform::UdpSocket::WaitResult::kFailed:
      return Received::kFailed;
  }
  int error = 0;
  const auto datagram = socket_.ReceiveFrom(buffer, &error);
  // A would-block or interrupted receive counts as no datagram yet, not as a failure.
  if (!datagram) return error == EAGAIN || error == EINTR ? Received::kNothing : Received::kFailed;
  // Datagrams from any other address or port are dropped, and the waiting goes on.
  if (datagram->from != unit_) {
    platform::TraceLine("dropped a datagram that did not come from " + addressText_ + ":" +
                        std::to_string(unit_.port));
    return Received::kNothing;
  }
  size = datagram->size;
  cut = datagram->Truncated();
  return Received::kDatagram;
}

VornStatus EthernetConnection::ReceiveReply(std::vector<std::uint8_t> &reply, bool accept_cut,
                                            const std::function<void()> &on_alive) {
  // One deadline covers the whole wait, so keep-alive replies and skipped traffic do not extend
  // it.
  const auto deadline =
      std::chrono::steady_clock::now() + ip::CurrentEthernetTimings().reply_timeout;
  std::vector<std::uint8_t> buffer(kReplyBufferSize);
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      platform::TraceLine("no reply from " + addressText_ + " in time; its socket is closed");
      CloseSocket();
      return VORN_COMMS_FAILED;
    }
    std::size_t size = 0;
    bool cut = false;
    switch (ReceiveFromUnit(buffer, size, cut, left)) {
      case Received::kNothing:
        continue;
      case Received::kFailed:
        return VORN_COMMS_FAILED;
      case Received::kDatagram:
        // A truncated datagram fails unless the caller accepts it, as the EEPROM read does.
        if (cut && !accept_cut) return VORN_COMMS_FAILED;
        if (on_alive && ReplyText(std::span(buffer).first(size)) == kAliveReply) {
          on_alive();
          continue;
        }
        // Taken for the reply, a conversion packet would fail the lock or make the EEPROM
        // look unusable, and the unit would be opened with the default calibration.
        if (!cut && IsUnsolicitedTraffic(std::span(buffer).first(size))) continue;
        // The reply holds only the received bytes, not the whole buffer.
        reply.assign(buffer.begin(), buffer.begin() + static_cast<long>(size));
        return VORN_OK;
    }
  }
}

VornStatus EthernetConnection::ExchangeLock(bool &locked) {
  if (!IsOpen() || !Send(kAskLock)) return VORN_COMMS_FAILED;
  std::vector<std::uint8_t> reply;
  if (ReceiveReply(reply) != VORN_OK) return VORN_COMMS_FAILED;
  const std::string_view text = ReplyText(reply);
  // Any other reply leaves locked false yet still returns VORN_OK; only a failed send or receive
  // is an error.
  locked = text == kLockGranted || text == kLockGrantedAgain;
  std::lock_guard guard(sendLock_);
  locked_ = locked;
  return VORN_OK;
}

VornStatus EthernetConnection::ReadEeprom(EepromImage &image, bool &success,
                                          const std::function<void()> &on_alive) {
  success = false;
  if (!Send(kAskEeprom)) return VORN_COMMS_FAILED;
  std::vector<std::uint8_t> reply;
  // However long the reply, its image is the 128 bytes after the separator.
  if (ReceiveReply(reply, true, on_alive) != VORN_OK) return VORN_COMMS_FAILED;
  // The reply must begin with the label and hold the seven-byte header ("Eeprom" and its
  // separator) plus a full image.
  if (reply.size() < kEepromReplyHeader + EepromImage::kSize ||
      std::memcmp(reply.data(), kEepromReplyLabel.data(), kEepromReplyLabel.size()) != 0) {
    return VORN_EEPROM_BAD;
  }
  // A longer reply carries the image in the 128 bytes after the separator all the same.
  std::memcpy(image.bytes.data(), reply.data() + kEepromReplyHeader, EepromImage::kSize);
  // success stays false on a bad checksum, and the image buffer already holds the copied bytes.
  if (!image.ChecksumValid()) return VORN_EEPROM_BAD;
  success = true;
  return VORN_OK;
}

}  // namespace qm207
