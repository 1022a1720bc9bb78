// The unit's 128-byte calibration memory: layout, checksum rule and the default image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qm207 {

struct EepromImage {
  static constexpr std::size_t kSize = 128;
  // Offsets of the fields the library reads; multi-byte numbers are low byte first.
  static constexpr std::size_t kVersionWordOffset = 9;
  static constexpr std::size_t kSerialOffset = 19;
  static constexpr std::size_t kSerialLength = 10;
  static constexpr std::size_t kCalibrationDateOffset = 29;
  static constexpr std::size_t kCalibrationDateLength = 8;
  static constexpr std::size_t kCalibrationOffset = 37;  // 4 x 32-bit, micro-ohms
  static constexpr std::size_t kMacOffset = 53;
  static constexpr std::size_t kChecksumOffset = 126;
  static constexpr std::uint16_t kChecksumSeed = 0xBC;

  std::array<std::uint8_t, kSize> bytes{};

  // The image given to a unit whose own image cannot be used. Its checksum word stays 0:
  // the default image is never checked.
  static EepromImage Default();

  std::uint16_t Word(std::size_t offset) const;
  std::uint32_t Dword(std::size_t offset) const;
  // 0xBC plus the sum of bytes 0..125, kept to 16 bits.
  std::uint16_t ComputeChecksum() const;
  std::uint16_t StoredChecksum() const { return Word(kChecksumOffset); }
  bool ChecksumValid() const { return ComputeChecksum() == StoredChecksum(); }
  void StoreChecksum();

  // The texts end at their first NUL or at the end of their field.
  std::string SerialText() const;
  std::string CalibrationDateText() const;
  // Reference resistance of channel 1..4 in micro-ohms.
  std::uint32_t Calibration(int channel) const;
  std::array<std::uint8_t, 6> Mac() const;

  bool operator==(const EepromImage &) const = default;
};

}  // namespace qm207
