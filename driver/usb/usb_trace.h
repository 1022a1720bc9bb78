// QM207_DEBUG=1 traces of the USB layers: control requests, transfers and opens.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qm207 {

bool UsbTraceEnabled();
// "usb: <text>", followed by the bytes in hexadecimal when any are given.
void TraceUsb(std::string_view text, std::span<const uint8_t> bytes = {});
std::string HexNumber(uint32_t value);

}  // namespace qm207
