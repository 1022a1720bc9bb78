// Which unit the user means: "ip:ADDRESS[:PORT]", "usb:SERIAL" or a bare serial that the
// listing resolves.
#pragma once

#include <string>
#include <string_view>

struct UnitAddress {
  enum class Kind { Ip, Usb, Serial };
  Kind kind = Kind::Serial;
  std::string address;  // Ip: dotted IPv4 address, with ":PORT" when one was given
  std::string serial;   // Usb and Serial

  // As the user wrote it, for messages.
  std::string text() const;
};

inline constexpr std::size_t kMaxSerialLength = 10;

// Throws a usage ToolError, with the right form in its message, for anything else.
UnitAddress ParseUnitAddress(std::string_view text);
