// The 20-byte conversion packet a unit sends for one conversion of one channel, the same on
// USB and Ethernet: four records of 5 bytes. Record byte 0: bits 0-1 the raw word's index, bits 2-3
// the channel (0..3); bytes 1-4 the word, most significant first, byte 1 carrying the sign in
// bit 5.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace qm207 {

inline constexpr size_t kConversionPacketSize = 20;

struct ConversionPacket {
  int channel = 0;                 // 1..4
  std::array<int32_t, 4> words{};  // w0..w3; a position no record names stays 0
};

// nullopt when fewer than 20 bytes are given (a short datagram must never pick up stale
// bytes) or when the records name different channels. Bytes beyond the 20th are ignored.
std::optional<ConversionPacket> DecodeConversionPacket(std::span<const uint8_t> packet);

// The signed word of bytes 1-4 of a record.
int32_t DecodeRawWord(std::span<const uint8_t, 4> bytes);

}  // namespace qm207
