// Finding units on the network: a broadcast probe that every unit answers with an
// announcement, and a probe sent to one address for a unit the broadcast did not reach.
// Failures are raised as the transport's failure texts.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "ip/ethernet_connection.h"

namespace qm207::ip {

using ConnectionList = std::vector<std::unique_ptr<EthernetConnection>>;

inline constexpr char kStartupSocketFailure[] = "Exception: Startup socket";
inline constexpr char kInvalidSocketFailure[] = "Exception: Invalid Socket";
inline constexpr char kBindFailure[] = "Exception: Socket bind failed";
inline constexpr char kBroadcastOptionFailure[] = "Exception: Broadcast failed";
inline constexpr char kSendProbeFailure[] = "Failed to send broadcast.\n";
inline constexpr char kMultipleUnitsFailure[] = "Exception: Multple devices found";
inline constexpr char kInvalidPortFailure[] = "VORN_INVALID_IP_PORT";

// Broadcasts the probe and returns a record for every free unit that announced itself
// within the broadcast wait, in the order the announcements came.
ConnectionList DiscoverByBroadcast();

// Probes "address:port" alone and appends the free units that answered within the probe
// wait. Text without a port (or without anything after the colon) probes nothing.
void ProbeAddress(std::string_view address_with_port, ConnectionList *list);

// Discovery for an open or a listing: the broadcast, kept to the units that match address
// ("a.b.c.d" matches every port, "a.b.c.d:port" one); when address is given and nothing
// matched, the direct probe, which must find at most one unit. address may be null.
ConnectionList DiscoverUnits(const char *address);

}  // namespace qm207::ip
