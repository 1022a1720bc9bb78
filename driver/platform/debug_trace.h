// Tracing to standard error, switched on by QM207_DEBUG=1 (read at each call, so a test
// or a user can switch it while the library is loaded).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qm207::platform {

struct Ipv4Endpoint;

// QM207_DEBUG=1: datagrams sent and received are traced to standard error.
bool DebugTraceEnabled();
void TraceLine(std::string_view text);
void TraceDatagram(std::string_view direction, const Ipv4Endpoint &peer,
                   std::span<const uint8_t> bytes);

}  // namespace qm207::platform
