/*
 * Writes trace lines to standard error when QM207_DEBUG is exactly "1"; datagrams appear as hex
 * bytes followed by their printable text.
 */
#include "platform/debug_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/udp_socket.h"

namespace qm207::platform {

bool DebugTraceEnabled() {
  const char *value = std::getenv("QM207_DEBUG");
  // Any other value, such as "0" or "true", leaves tracing off.
  return value && std::strcmp(value, "1") == 0;
}

void TraceLine(std::string_view text) {
  if (!DebugTraceEnabled()) return;
  // One write per line keeps lines of different threads apart.
  std::string line = "qm207: ";
  line.append(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void TraceDatagram(std::string_view direction, const Ipv4Endpoint &peer,
                   std::span<const uint8_t> bytes) {
  if (!DebugTraceEnabled()) return;
  std::string line(direction);
  line += ' ' + peer.AddressText() + ':' + std::to_string(peer.port) + ' ' +
          std::to_string(bytes.size()) + " bytes:";
  // Three characters and the NUL: a space and two hex digits.
  char hex[4];
  std::string text;
  for (uint8_t byte : bytes) {
    std::snprintf(hex, sizeof hex, " %02x", byte);
    line += hex;
    // Bytes outside printable ASCII show as '.', so a datagram {0x41, 0x00} ends in "A.".
    text.push_back(byte >= 0x20 && byte < 0x7f ? static_cast<char>(byte) : '.');
  }
  line += " \"" + text + '"';
  TraceLine(line);
}

}  // namespace qm207::platform
