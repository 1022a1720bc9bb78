// Little-endian numbers in the records the simulated unit's side reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm207::sim {

// Reads four bytes at `at`, lowest first; a vector too short for them gives 0 instead of reading
// past its end. Example: bytes 0x78 0x56 0x34 0x12 give 0x12345678.
inline uint32_t LoadU32(const std::vector<uint8_t> &bytes, size_t at) {
  if (bytes.size() < at + 4) return 0;
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

// Same rule with two bytes: too short gives 0.
inline uint16_t LoadU16(const std::vector<uint8_t> &bytes, size_t at) {
  if (bytes.size() < at + 2) return 0;
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Pads the vector with zero bytes when `at + 4` lies past its end, then writes lowest byte first.
inline void StoreU32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void StoreU16(std::vector<uint8_t> &bytes, size_t at, uint16_t value) {
  if (bytes.size() < at + 2) bytes.resize(at + 2);
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace qm207::sim
