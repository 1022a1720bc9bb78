/*
 * Parses a dotted IPv4 address from a buffer that may lack a NUL into four bytes. It refuses
 * anything that is not exactly four decimal fields, and it refuses loopback, broadcast and a
 * fourth field of 0 or 255.
 */
#include "usb/ip_details.h"

#include <cstring>
#include <string_view>

namespace qm207::usb {

std::optional<std::array<uint8_t, 4>> ParseUnitAddress(const char *text, uint16_t length) {
  if (!text) return std::nullopt;
  const std::string_view address(text, ::strnlen(text, length));
  if (address == "127.0.0.1" || address == "255.255.255.255") return std::nullopt;
  std::array<uint8_t, 4> fields{};
  size_t count = 0;
  size_t start = 0;
  // Each pass takes the text up to the next dot; for "1.2.3.4.5" the fifth field finds count
  // already at 4 and is refused.
  for (;;) {
    const size_t dot = address.find('.', start);
    const std::string_view field =
        address.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty field or one with anything but digits would otherwise read as 0 and send the
    // unit an address nobody typed.
    if (count == fields.size() || field.empty() || field.size() > 3) return std::nullopt;
    unsigned value = 0;
    for (char c : field) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255) return std::nullopt;
    fields[count++] = static_cast<uint8_t>(value);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count != fields.size() || fields[3] == 0 || fields[3] == 255) return std::nullopt;
  return fields;
}

}  // namespace qm207::usb
