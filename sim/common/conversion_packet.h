// The 20-byte conversion packet as the unit sends it (the same over Ethernet and USB).
#pragma once

#include <array>
#include <cstdint>

#include "common/raw_words.h"

namespace qm207::sim {

using ConversionPacket = std::array<std::uint8_t, 20>;

// The 4 bytes of one raw word, most significant first, with the unit's marking of byte 1:
// bit 5 set for a non-negative word (its value in bits 0-4), clear for a negative one (bits
// 0-3 carry the value, the host fills in the sign bits). Throws std::out_of_range outside
// kRawWordMin..kRawWordMax.
std::array<std::uint8_t, 4> encode_raw_word(std::int32_t word);

// Four records, word 0 to 3 in order. Byte 0 of a record: bits 0-1 the word index, bits 2-3
// the channel (0..3), bits 4-7 a rolling conversion counter (`sequence`, which hosts ignore).
ConversionPacket make_conversion_packet(int channel_index, const RawWords &words,
                                        std::uint8_t sequence);

}  // namespace qm207::sim
