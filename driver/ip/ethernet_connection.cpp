#include "ip/ethernet_connection.h"

#include <cerrno>
#include <cstring>

#include "ip/ethernet_timing.h"
#include "platform/debug_trace.h"

namespace qm207::ip {
namespace {

constexpr uint8_t kAskLock[] = {'l', 'o', 'c', 'k', 0};
constexpr uint8_t kAskEeprom[] = {'2'};
constexpr std::string_view kEepromReplyLabel = "Eeprom";
// "Eeprom", one separator byte, then the image.
constexpr size_t kEepromReplyHeader = kEepromReplyLabel.size() + 1;

// TODO(ethernet): use the device layer's checksum once it exists.
bool EepromChecksumHolds(std::span<const uint8_t, kEepromSize> image) {
  uint16_t sum = 188;
  for (size_t i = 0; i < 126; ++i) sum = static_cast<uint16_t>(sum + image[i]);
  return sum == static_cast<uint16_t>(image[126] | (image[127] << 8));
}

}  // namespace

std::string_view ReplyText(std::span<const uint8_t> datagram) {
  const auto *bytes = reinterpret_cast<const char *>(datagram.data());
  return std::string_view(bytes, strnlen(bytes, datagram.size()));
}

EthernetConnection::EthernetConnection(const Announcement &announcement,
                                       const platform::Ipv4Endpoint &source)
    : address_text_(source.AddressText()),
      mac_(announcement.mac),
      serial_(announcement.serial.substr(0, 10)),
      unit_{source.address, announcement.port} {}

bool EthernetConnection::IsOpen() const {
  std::lock_guard guard(send_lock_);
  return socket_.IsOpen();
}

int EthernetConnection::OpenSocket() {
  std::lock_guard guard(send_lock_);
  if (socket_.IsOpen()) return kResultOk;
  if (!socket_.Open()) return kResultSocketFailed;
  if (!socket_.Bind(platform::kAnyAddress, 0)) {
    socket_.Close();
    return kResultSocketFailed;
  }
  return kResultOk;
}

void EthernetConnection::CloseSocket() {
  std::lock_guard guard(send_lock_);
  socket_.Close();
}

bool EthernetConnection::Send(std::span<const uint8_t> bytes) {
  std::lock_guard guard(send_lock_);
  return socket_.SendTo(bytes, unit_) == static_cast<long>(bytes.size());
}

EthernetConnection::Received EthernetConnection::ReceiveFromUnit(std::span<uint8_t> buffer,
                                                                 size_t *size, bool *cut,
                                                                 std::chrono::milliseconds timeout,
                                                                 const platform::WakeEvent *wake) {
  *size = 0;
  *cut = false;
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
  if (!datagram) return error == EAGAIN || error == EINTR ? Received::kNothing : Received::kFailed;
  if (datagram->from != unit_) {
    // A stray datagram on the network must not end a measurement: it is dropped.
    platform::TraceLine("dropped a datagram from another sender than " + address_text_);
    return Received::kNothing;
  }
  *size = datagram->size;
  *cut = datagram->Truncated();
  return Received::kDatagram;
}

int EthernetConnection::ReceiveReply(std::vector<uint8_t> *reply) {
  const auto deadline = std::chrono::steady_clock::now() + CurrentEthernetTimings().reply_timeout;
  std::vector<uint8_t> buffer(kReplyBufferSize);
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // No reply in time: the unit is taken as gone and the socket is given up.
      platform::TraceLine("no reply from " + address_text_ + " in time");
      CloseSocket();
      return kResultCommsFailed;
    }
    size_t size = 0;
    bool cut = false;
    switch (ReceiveFromUnit(buffer, &size, &cut, left)) {
      case Received::kNothing:
        continue;
      case Received::kFailed:
        return kResultCommsFailed;
      case Received::kDatagram:
        if (cut) return kResultCommsFailed;
        reply->assign(buffer.begin(), buffer.begin() + static_cast<long>(size));
        return kResultOk;
    }
  }
}

int EthernetConnection::ExchangeLock(bool *locked) {
  if (!IsOpen()) return kResultCommsFailed;
  if (!Send(kAskLock)) return kResultCommsFailed;
  std::vector<uint8_t> reply;
  if (ReceiveReply(&reply) != kResultOk) return kResultCommsFailed;
  const std::string_view text = ReplyText(reply);
  locked_ = text == kLockGranted || text == kLockGrantedAgain;
  *locked = locked_;
  return kResultOk;
}

int EthernetConnection::ReadEeprom(std::span<uint8_t, kEepromSize> image, bool *success) {
  *success = false;
  if (!Send(kAskEeprom)) return kResultCommsFailed;
  std::vector<uint8_t> reply;
  if (ReceiveReply(&reply) != kResultOk) return kResultCommsFailed;
  if (reply.size() < kEepromReplyHeader + kEepromSize ||
      std::memcmp(reply.data(), kEepromReplyLabel.data(), kEepromReplyLabel.size()) != 0) {
    return kResultEepromBad;
  }
  // A longer reply carries the image in the 128 bytes after the separator all the same.
  std::memcpy(image.data(), reply.data() + kEepromReplyHeader, kEepromSize);
  if (!EepromChecksumHolds(image)) return kResultEepromBad;
  *success = true;
  return kResultOk;
}

}  // namespace qm207::ip
