/*
 * Converts between a host-order IPv4 address and its dotted text.
 */
#include <cstdio>
#include <string>

#include "platform/udp_socket.h"

#if defined(_WIN32)
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace qm207::platform {

std::string Ipv4Endpoint::AddressText() const {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(address >> 24),
                static_cast<int>((address >> 16) & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                static_cast<int>(address & 0xFF));
  return text;
}

std::optional<uint32_t> ParseIpv4(std::string_view text) {
  const std::string copy(text);
  in_addr parsed{};
  if (inet_pton(AF_INET, copy.c_str(), &parsed) != 1) return std::nullopt;
  return ntohl(parsed.s_addr);
}

}  // namespace qm207::platform
