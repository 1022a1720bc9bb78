#include "device/conversion_packet.h"

namespace qm207 {

int32_t DecodeRawWord(std::span<const uint8_t, 4> bytes) {
  // Bit 5 of the top byte is the sign: set gives a non-negative 29-bit value, clear a
  // negative one (the top nibble filled with ones).
  uint8_t top = bytes[0];
  top = (top & 0x20) ? (top & 0x1F) : (top | 0xF0);
  const uint32_t word = (uint32_t{top} << 24) | (uint32_t{bytes[1]} << 16) |
                        (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
  return static_cast<int32_t>(word);
}

std::optional<ConversionPacket> DecodeConversionPacket(std::span<const uint8_t> packet) {
  if (packet.size() < kConversionPacketSize) return std::nullopt;
  ConversionPacket decoded;
  const int channel_bits = (packet[0] >> 2) & 0x3;
  for (size_t record = 0; record < 4; ++record) {
    const auto bytes = packet.subspan(record * 5, 5);
    if (((bytes[0] >> 2) & 0x3) != channel_bits) return std::nullopt;
    decoded.words[bytes[0] & 0x3] = DecodeRawWord(bytes.subspan<1, 4>());
  }
  decoded.channel = channel_bits + 1;
  return decoded;
}

}  // namespace qm207
