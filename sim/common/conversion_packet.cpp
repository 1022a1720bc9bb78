/*
 * Builds the unit's 20-byte conversion packets: make_conversion_packet lays out four 5-byte
 * records, each a header byte followed by one raw word encoded by encode_raw_word.
 */
#include "common/conversion_packet.h"

#include <stdexcept>

namespace qm207::sim {

std::array<std::uint8_t, 4> encode_raw_word(std::int32_t word) {
  if (word < kRawWordMin || word > kRawWordMax)
    throw std::out_of_range("raw word outside the 29 bits a conversion packet carries");
  const auto bits = static_cast<std::uint32_t>(word);
  const auto top = static_cast<std::uint8_t>(bits >> 24);
  // For 0x01234567 the top byte 0x01 becomes 0x21; for -1 the top byte 0xFF becomes 0x0F.
  const std::uint8_t byte1 = word >= 0 ? static_cast<std::uint8_t>(0x20 | (top & 0x1F))
                                       : static_cast<std::uint8_t>(top & 0x0F);
  return {byte1, static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 8),
          static_cast<std::uint8_t>(bits)};
}

ConversionPacket make_conversion_packet(int channel_index, const RawWords &words,
                                        std::uint8_t sequence) {
  if (channel_index < 0 || channel_index > 3) throw std::out_of_range("channel index must be 0..3");
  ConversionPacket packet{};
  for (int index = 0; index < 4; ++index) {
    std::uint8_t *record = packet.data() + 5 * index;
    // Sequence 0x13, channel 2 and index 3 give 0x30 | 0x08 | 0x03 = 0x3B.
    record[0] = static_cast<std::uint8_t>(((sequence & 0x0F) << 4) | (channel_index << 2) | index);
    const auto bytes = encode_raw_word(words[index]);
    for (int b = 0; b < 4; ++b) record[1 + b] = bytes[b];
  }
  return packet;
}

}  // namespace qm207::sim
