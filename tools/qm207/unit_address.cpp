/*
 * Parses a unit given on the command line into an IP address with an optional port, a USB serial,
 * or a bare serial, and turns it back into text. Each rejected form throws a usage error that
 * quotes the input and suggests the right form. A bare dotted address is refused rather than taken
 * for a serial.
 */
#include "unit_address.h"

#include <charconv>

#include "tool_error.h"

namespace {
constexpr std::string_view kForms = "ip:ADDRESS[:PORT], usb:SERIAL or a serial";

bool ParseNumber(std::string_view text, unsigned max, unsigned &value) {
  // Five digits cover 65535; longer text is refused before from_chars, and leading zeros pass
  // ("00080" is 80).
  if (text.empty() || text.size() > 5) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc{} && result.ptr == text.data() + text.size() && value <= max;
}

bool IsDottedAddress(std::string_view text) {
  // Parts before the last end at a dot and the last runs to the end: "1.2.3.4.5" fails because its
  // last part "4.5" is not wholly a number, and "1.2.3" fails on the missing third dot.
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    unsigned value = 0;
    if (!ParseNumber(text.substr(0, dot), 255, value)) return false;
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return text.empty();
}

bool IsSerial(std::string_view text) {
  if (text.empty() || text.size() > kMaxSerialLength) return false;
  for (char c : text)
    if (c <= ' ' || c == ':' || c == ',' || c == '[' || c == ']' || c == 0x7F) return false;
  return true;
}

ToolError Bad(std::string_view text, std::string_view why, std::string_view hint = kForms) {
  return UsageError("unit '" + std::string(text) + "': " + std::string(why) + " (use " +
                    std::string(hint) + ")");
}
}  // namespace

std::string UnitAddress::text() const {
  switch (kind) {
    case Kind::Ip:
      return "ip:" + address;
    case Kind::Usb:
      return "usb:" + serial;
    case Kind::Serial:
      break;
  }
  return serial;
}

UnitAddress ParseUnitAddress(std::string_view text) {
  UnitAddress unit;
  if (text.starts_with("ip:")) {
    const std::string_view rest = text.substr(3);
    const std::size_t colon = rest.find(':');
    // Without a colon, the whole rest is the address; with one, the port is checked next and kept
    // in address, so text() gives back "ip:A:P" unchanged.
    if (!IsDottedAddress(rest.substr(0, colon)))
      throw Bad(text, "not a dotted IPv4 address", "ip:192.168.1.207 or ip:192.168.1.207:5000");
    unsigned port = 0;
    if (colon != std::string_view::npos &&
        (!ParseNumber(rest.substr(colon + 1), 65535, port) || port == 0))
      throw Bad(text, "the port must be a number from 1 to 65535", "ip:192.168.1.207:5000");
    unit.kind = UnitAddress::Kind::Ip;
    unit.address = std::string(rest);
    return unit;
  }
  if (text.starts_with("usb:")) {
    if (!IsSerial(text.substr(4)))
      throw Bad(text, "a serial is 1 to 10 characters without blanks or ':'", "usb:SERIAL");
    unit.kind = UnitAddress::Kind::Usb;
    unit.serial = std::string(text.substr(4));
    return unit;
  }
  if (IsDottedAddress(text.substr(0, text.find(':'))))
    throw Bad(text, "an address needs the ip: prefix", "ip:" + std::string(text));
  if (!IsSerial(text)) throw Bad(text, "not a unit name");
  unit.serial = std::string(text);
  return unit;
}
