/*
 * Reads the discovery environment variables into a DiscoveryOverrides, keeping each default when a
 * variable is unset and refusing the whole result as soon as any set value is malformed.
 */
#include "platform/network_overrides.h"

#include <cstdlib>
#include <string_view>

#include "platform/udp_socket.h"

namespace qm207::platform {
namespace {

// A port variable: unset gives nullopt in *value and true; malformed gives false.
bool ReadPort(const char *name, bool zero_allowed, std::optional<uint16_t> *value) {
  // Only one to five plain decimal digits pass, so no sign or space gets through and the running
  // value stays at most 99999: "8080" gives 8080, "65536" and "" give false, and "0" passes only
  // when zero_allowed.
  const char *text = std::getenv(name);
  *value = std::nullopt;
  if (!text) return true;
  const std::string_view digits(text);
  if (digits.empty() || digits.size() > 5) return false;
  unsigned number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (number > 65535 || (number == 0 && !zero_allowed)) return false;
  *value = static_cast<uint16_t>(number);
  return true;
}

}  // namespace

std::optional<DiscoveryOverrides> ReadDiscoveryOverrides(std::string *problem) {
  DiscoveryOverrides result;
  // The lambda reads the variable again to quote its text; it runs only for a variable that is
  // set, since an unset one makes ReadPort return true.
  auto fail = [&](const char *name) -> std::optional<DiscoveryOverrides> {
    if (problem) *problem = std::string(name) + " is malformed: " + std::getenv(name);
    return std::nullopt;
  };
  if (const char *text = std::getenv("QM207_BROADCAST_ADDRESS")) {
    const auto address = ParseIpv4(text);
    if (!address) return fail("QM207_BROADCAST_ADDRESS");
    result.broadcast_address = *address;
  }
  std::optional<uint16_t> port;
  if (!ReadPort("QM207_DISCOVERY_PORT", false, &port)) return fail("QM207_DISCOVERY_PORT");
  if (port) result.probe_port = *port;
  if (!ReadPort("QM207_DISCOVERY_LOCAL_PORT", true, &result.local_port)) {
    return fail("QM207_DISCOVERY_LOCAL_PORT");
  }
  return result;
}

}  // namespace qm207::platform
