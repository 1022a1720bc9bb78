// Fuzz target for conversion packets on their way to a reading: packets are decoded as the
// workers decode them, stored through the manager's reading pass, and read back through the
// device object's GetValue (filtering and conversion) under channel settings and calibrations
// taken from the input. Any packet must give one of GetValue's statuses, a value only with
// success, temperatures within the table, and no value that is new twice.
//
// Input: 16 bytes of calibration (four 32-bit words, low byte first), then steps. A step's
// first byte chooses: 0 SetChannel (channel, data type and wires from the next byte),
// 1 and 2 a packet (the next 20 bytes), 3 GetValue (channel and filtering from the byte).
#include <cstdint>
#include <memory>

#include "detached_manager.h"
#include "device/qm207_device.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "device/conversion_packet.h"
#include "ip/ethernet_connection.h"

namespace {

bool IsTemperature(std::int32_t dataType) {
  return dataType == 1 || dataType == 2;
}

void CheckGetValue(qm207::qm207Device &device, std::int32_t channel, bool filtered) {
  constexpr std::int32_t kUntouched = 0x5A5A5A5A;
  std::int32_t value = kUntouched;
  const VornStatus status = device.GetValue(channel, value, filtered);
  Require(status == VORN_OK || status == VORN_VALUE_NOT_NEW || status == VORN_NO_SAMPLES ||
              status == VORN_BAD_CHANNEL,
          "GetValue status outside its set");
  if (status != VORN_OK && status != VORN_VALUE_NOT_NEW) {
    Require(value == kUntouched, "a value written with a failure status");
    return;
  }
  const auto &record = device.unitRecord().channels[static_cast<std::size_t>((channel - 1) % 4)];
  if (IsTemperature(record.dataType))
    Require(value >= -200000 && value <= 800000, "a temperature outside the table");
  if (status == VORN_OK) {
    // Nothing arrived in between, so the same question cannot give a new value again.
    std::int32_t again = 0;
    Require(device.GetValue(channel, again, filtered) != VORN_OK, "the same value new twice");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzInput input(data, size);
  qm207::EepromImage image = qm207::EepromImage::Default();
  for (std::size_t i = 0; i < 16; ++i)
    image.bytes[qm207::EepromImage::kCalibrationOffset + i] = input.Byte();

  auto owned = std::make_unique<DetachedManager>();
  DetachedManager &manager = *owned;
  qm207::qm207Device device(std::move(owned));
  // The calibration reaches the device the way an open gives it the unit's image.
  qm207::EthernetConnection unit(qm207::ip::Announcement{}, {0x7F000001, 0});
  device.AttachEthernetUnit(unit, image, 0x6000);

  while (!input.Empty()) {
    const std::uint8_t step = input.Byte();
    switch (step % 4) {
      case 0: {
        const std::uint8_t choice = input.Byte();
        const std::int32_t channel = 1 + (step >> 2) % 8;
        (void)device.SetChannel(channel, choice % 10, static_cast<std::int16_t>(choice / 10 % 6));
        break;
      }
      case 1:
      case 2: {
        const auto bytes = input.Take(qm207::kConversionPacketSize);
        const auto packet = qm207::DecodeConversionPacket(bytes);
        if (packet) Require(packet->channel >= 1 && packet->channel <= 4, "channel out of range");
        manager.Deliver(packet ? packet->channel : 0, packet ? &packet->words : nullptr);
        break;
      }
      default:
        CheckGetValue(device, (step >> 2) % 9, (step & 0x80) != 0);
    }
  }
  return 0;
}
