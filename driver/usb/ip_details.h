// The address a USB unit is given for its own Ethernet interface, as the host hands it over.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace qm207::usb {

// Reads at most `length` characters of text (fewer when a NUL comes first): exactly four
// fields separated by ".", each of 1 to 3 decimal digits and at most 255, the fourth 1..254.
// "127.0.0.1" and "255.255.255.255" are refused as well. nullopt for a refused address.
std::optional<std::array<uint8_t, 4>> ParseUnitAddress(const char *text, uint16_t length);

}  // namespace qm207::usb
