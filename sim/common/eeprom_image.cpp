/*
 * Checks the text fields, lays the calibration memory out in a zeroed 128-byte image with
 * multi-byte numbers stored low byte first, and seals it with a 16-bit checksum over the first 126
 * bytes.
 */
#include "common/eeprom_image.h"

#include <algorithm>
#include <stdexcept>

namespace qm207::sim {
namespace {
void put16(EepromImage &image, std::size_t offset, std::uint16_t value) {
  image[offset] = static_cast<std::uint8_t>(value);
  image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
void put32(EepromImage &image, std::size_t offset, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) image[offset + b] = static_cast<std::uint8_t>(value >> (8 * b));
}
}  // namespace

void check_eeprom_contents(const EepromContents &contents) {
  if (contents.serial.size() > 10)
    throw std::invalid_argument("serial text longer than 10 characters: " + contents.serial);
  if (contents.calibration_date.size() > 7)
    throw std::invalid_argument("calibration date longer than 7 characters: " +
                                contents.calibration_date);
}

std::uint16_t eeprom_checksum(const EepromImage &image) {
  std::uint16_t sum = 188;
  // The sum wraps at 16 bits, so a byte total of 65400 gives (188 + 65400) mod 65536 = 52.
  for (std::size_t i = 0; i < 126; ++i) sum = static_cast<std::uint16_t>(sum + image[i]);
  return sum;
}

EepromImage build_eeprom_image(const EepromContents &contents) {
  check_eeprom_contents(contents);
  // Zeroing matters because texts are copied without a terminator: a shorter serial or date is
  // ended by the zero bytes after it, and bytes no field writes stay 0.
  EepromImage image{};
  image[0] = 0xB4;
  put16(image, 1, 0x1E7B);
  put16(image, 3, 0x1011);
  put16(image, 5, 0x0001);
  image[8] = 1;
  put16(image, 9, static_cast<std::uint16_t>(contents.eeprom_version));
  std::copy(contents.serial.begin(), contents.serial.end(), image.begin() + 19);
  std::copy(contents.calibration_date.begin(), contents.calibration_date.end(), image.begin() + 29);
  for (std::size_t k = 0; k < 4; ++k) put32(image, 37 + 4 * k, contents.calibration[k]);
  std::copy(contents.mac.begin(), contents.mac.end(), image.begin() + 53);
  // Written last, once every field is in place; bytes 126 and 127 lie outside the summed range.
  put16(image, 126, eeprom_checksum(image));
  return image;
}

}  // namespace qm207::sim
