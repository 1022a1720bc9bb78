/*
 * Builds and reads the 128-byte calibration image, every multi-byte number low byte first. PutWord
 * writes a 16-bit value that Word reads back unchanged, and Dword joins two such words, low word
 * first. The checksum covers bytes 0..125, so the word at 126 never enters its own sum.
 */
#include "device/eeprom_image.h"

#include <cstring>

namespace qm207 {
namespace {

std::string FieldText(const std::array<std::uint8_t, EepromImage::kSize> &bytes, std::size_t offset,
                      std::size_t width) {
  const char *field = reinterpret_cast<const char *>(bytes.data() + offset);
  // strnlen stops at the field's width, so a field with no NUL gives all its bytes and nothing
  // beyond the field is read.
  return std::string(field, strnlen(field, width));
}

void PutWord(std::array<std::uint8_t, EepromImage::kSize> &bytes, std::size_t offset,
             std::uint16_t word) {
  bytes[offset] = static_cast<std::uint8_t>(word & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

}  // namespace

EepromImage EepromImage::Default() {
  EepromImage image;
  auto &b = image.bytes;
  b[0] = 0xB4;
  PutWord(b, 1, 0x1E7B);  // the units' USB vendor identifier
  PutWord(b, 3, 0x1011);  // and product identifier
  PutWord(b, 5, 0x0001);
  b[8] = 1;
  PutWord(b, kVersionWordOffset, 1);
  std::memcpy(b.data() + kSerialOffset, "Default", 7);
  std::memcpy(b.data() + kCalibrationDateOffset, "00Jan00", 7);
  for (int channel = 0; channel < 4; ++channel) {
    // 100 ohms in micro-ohms is 0x05F5E100: the low word 0xE100 is written first, then the high
    // word 0x05F5.
    const std::uint32_t exact100Ohm = 100000000;
    const std::size_t offset = kCalibrationOffset + 4 * static_cast<std::size_t>(channel);
    PutWord(b, offset, static_cast<std::uint16_t>(exact100Ohm & 0xFFFF));
    PutWord(b, offset + 2, static_cast<std::uint16_t>(exact100Ohm >> 16));
  }
  return image;
}

std::uint16_t EepromImage::Word(std::size_t offset) const {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t EepromImage::Dword(std::size_t offset) const {
  return std::uint32_t{Word(offset)} | (std::uint32_t{Word(offset + 2)} << 16);
}

std::uint16_t EepromImage::ComputeChecksum() const {
  std::uint16_t sum = kChecksumSeed;
  for (std::size_t i = 0; i < kChecksumOffset; ++i)
    sum = static_cast<std::uint16_t>(sum + bytes[i]);
  return sum;
}

void EepromImage::StoreChecksum() {
  PutWord(bytes, kChecksumOffset, ComputeChecksum());
}

std::string EepromImage::SerialText() const {
  return FieldText(bytes, kSerialOffset, kSerialLength);
}

std::string EepromImage::CalibrationDateText() const {
  return FieldText(bytes, kCalibrationDateOffset, kCalibrationDateLength);
}

std::uint32_t EepromImage::Calibration(int channel) const {
  // Channel 1 reads bytes 37..40 and channel 4 reads bytes 49..52, just before the MAC at 53.
  return Dword(kCalibrationOffset + 4 * static_cast<std::size_t>(channel - 1));
}

std::array<std::uint8_t, 6> EepromImage::Mac() const {
  std::array<std::uint8_t, 6> mac{};
  std::memcpy(mac.data(), bytes.data() + kMacOffset, mac.size());
  return mac;
}

}  // namespace qm207
