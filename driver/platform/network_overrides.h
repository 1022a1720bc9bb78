// Where discovery sends its probes and which local port it binds: the units' defaults,
// changed by environment variables that are read at each call (tests set them per case).
//   QM207_BROADCAST_ADDRESS     dotted address the broadcast probe goes to (255.255.255.255)
//   QM207_DISCOVERY_PORT        port the probes go to (23)
//   QM207_DISCOVERY_LOCAL_PORT  local port the discovery sockets bind; 0 lets the system choose
//                               (unset: the probe port, or the unit's port for a direct probe)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm207::platform {

struct DiscoveryOverrides {
  uint32_t broadcast_address = 0xFFFFFFFFu;
  uint16_t probe_port = 23;
  // Unset: the probe port (broadcast) or the unit's port (direct probe).
  std::optional<uint16_t> local_port;
};

// Reads the variables now. nullopt when one of them is set but malformed, so that a typo
// never sends a probe somewhere nobody meant; *problem then names the variable.
std::optional<DiscoveryOverrides> ReadDiscoveryOverrides(std::string *problem = nullptr);

}  // namespace qm207::platform
