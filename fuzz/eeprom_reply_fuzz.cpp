// Fuzz target for a unit's EEPROM reply, through the real exchange on loopback: a "unit"
// socket on 127.0.0.1 queues the input's datagrams for a fresh connection (some of them sent
// from a second, foreign socket), then the connection asks for the EEPROM and reads them as it
// reads a unit's reply. A datagram of no bytes from the unit always ends the queue, so the
// exchange never waits for its time-out. An image that is taken must pass its checksum; the
// texts GetUnitInfo makes of it must fit the caller's buffer.
//
// Input: a buffer size for the texts (1 byte), then datagrams: a flag byte (bit 0: from the
// foreign socket), a length (2 bytes, low first, at most 600) and that many bytes.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "UsbQm207.h"
#include "api/unit_info.h"
#include "detached_manager.h"
#include "device/qm207_device.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "ip/ethernet_connection.h"
#include "platform/udp_socket.h"

namespace {

using qm207::platform::UdpSocket;
constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::size_t kLongestDatagram = 600;
constexpr std::size_t kMostDatagrams = 32;  // well within a socket's receive buffer

UdpSocket BoundLoopbackSocket() {
  UdpSocket socket;
  Require(socket.Open() && socket.Bind(kLoopback, 0), "no loopback socket");
  return socket;
}

void Drain(UdpSocket &socket) {
  std::uint8_t buffer[1024];
  while (socket.ReceiveFrom(buffer)) {
  }
}

// The connection's port, learnt from a datagram it sends to the unit.
std::uint16_t ConnectionPort(qm207::EthernetConnection &connection, UdpSocket &unit) {
  const std::uint8_t hello[] = {'?'};
  Require(connection.Send(hello), "the connection cannot send");
  Require(unit.WaitReadable(std::chrono::seconds(5)) == UdpSocket::WaitResult::kReadable,
          "nothing arrived on loopback");
  std::uint8_t buffer[16];
  const auto datagram = unit.ReceiveFrom(buffer);
  Require(datagram.has_value(), "nothing received on loopback");
  return datagram->from.port;
}

void CheckInfoTexts(const qm207::EepromImage &image, std::int16_t textLength) {
  qm207::qm207Device device(std::make_unique<DetachedManager>());
  qm207::EthernetConnection unit(qm207::ip::Announcement{}, {kLoopback, 0});
  device.AttachEthernetUnit(unit, image, 0x6000);
  device.SetMac(image.Mac());
  std::vector<char> buffer(static_cast<std::size_t>(textLength) + 1, '\x7F');
  for (std::uint32_t info : {1u, 2u, 3u, 4u, 5u, 6u, 11u}) {
    std::string text;
    if (qm207::UnitInfoText(device, info, text) != VORN_OK) continue;
    std::int16_t required = 0;
    qm207::CopyInfoText(text, buffer.data(), textLength, &required);
    Require(required == static_cast<std::int16_t>(text.size() + 1), "a wrong required size");
    if (textLength > 0)
      Require(std::strlen(buffer.data()) < static_cast<std::size_t>(textLength),
              "a text not ended inside its buffer");
    Require(buffer[static_cast<std::size_t>(textLength)] == '\x7F', "a text past its buffer");
  }
  Require(image.SerialText().size() <= qm207::EepromImage::kSerialLength, "a serial too long");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static UdpSocket unit = BoundLoopbackSocket();
  static UdpSocket foreign = BoundLoopbackSocket();
  FuzzInput input(data, size);
  const auto textLength = static_cast<std::int16_t>(input.Byte() % 80);

  Drain(unit);  // the previous connection's request
  qm207::ip::Announcement announcement;
  announcement.port = unit.LocalPort();
  qm207::EthernetConnection connection(announcement, {kLoopback, unit.LocalPort()});
  Require(connection.OpenSocket() == VORN_OK, "no socket for the connection");
  const qm207::platform::Ipv4Endpoint to{kLoopback, ConnectionPort(connection, unit)};

  for (std::size_t sent = 0; sent < kMostDatagrams && !input.Empty(); ++sent) {
    const bool fromForeign = (input.Byte() & 1) != 0;
    const auto bytes = input.Take(input.U16() % (kLongestDatagram + 1));
    (fromForeign ? foreign : unit).SendTo(bytes, to);
  }
  unit.SendTo({}, to);

  qm207::EepromImage image;
  bool success = false;
  const VornStatus status = connection.ReadEeprom(image, success, [] {});
  Require(status == VORN_OK || status == VORN_EEPROM_BAD, "a reply on loopback went missing");
  Require(success == (status == VORN_OK), "success and status disagree");
  if (status == VORN_OK) {
    Require(image.ChecksumValid(), "an image taken with a failing checksum");
    CheckInfoTexts(image, textLength);
  }
  return 0;
}
