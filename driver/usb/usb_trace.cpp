/*
 * Formats USB trace lines and hands them to the platform trace only while debug tracing is on.
 */
#include "usb/usb_trace.h"

#include <cstdio>

#include "platform/debug_trace.h"

namespace qm207 {

namespace {
// Long transfers are traced by their first bytes only.
constexpr size_t kMaxTracedBytes = 64;
}  // namespace

bool UsbTraceEnabled() { return platform::DebugTraceEnabled(); }

std::string HexNumber(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

void TraceUsb(std::string_view text, std::span<const uint8_t> bytes) {
  // Checked first, so nothing is formatted when tracing is off.
  if (!UsbTraceEnabled()) return;
  std::string line = "usb: ";
  line.append(text);
  if (!bytes.empty()) {
    line += ':';
    // Holds " %02x": three characters and the NUL.
    char hex[4];
    for (size_t i = 0; i < bytes.size() && i < kMaxTracedBytes; ++i) {
      std::snprintf(hex, sizeof hex, " %02x", bytes[i]);
      line += hex;
    }
    // A 70-byte transfer shows its first 64 bytes followed by " ...".
    if (bytes.size() > kMaxTracedBytes) line += " ...";
  }
  platform::TraceLine(line);
}

}  // namespace qm207
