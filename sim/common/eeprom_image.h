// The unit's 128-byte calibration memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qm207::sim {

using EepromImage = std::array<std::uint8_t, 128>;

struct EepromContents {
  std::string serial = "SIM0000001";  // batch and serial text, at most 10 characters
  std::array<std::uint8_t, 6> mac{0x02, 0x51, 0x4D, 0x00, 0x00, 0x02};
  // Reference resistance of each channel in micro-ohms (100000000 = exactly 100 ohms). The
  // unit encodes its readings against these, so a host that ignores them reads wrong values.
  std::array<std::uint32_t, 4> calibration{100000000u, 100000000u, 100000000u, 100000000u};
  std::string calibration_date = "01Jan24";  // at most 7 characters (8 with the NUL)
  std::int16_t eeprom_version = 1;           // the word at offset 9
};

// Throws std::invalid_argument when a text does not fit its field.
void check_eeprom_contents(const EepromContents &contents);

// The image with its checksum (188 plus the sum of bytes 0..125, low byte first at 126).
// Numbers are stored low byte first: vendor 0x1E7B at 1, product 0x1011 at 3, the version
// word at 9, the serial at 19, the date at 29, calibration at 37 + 4 * channel, MAC at 53.
EepromImage build_eeprom_image(const EepromContents &contents);

std::uint16_t eeprom_checksum(const EepromImage &image);

}  // namespace qm207::sim
