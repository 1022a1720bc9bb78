// Finding units on the network: a broadcast probe that every unit answers with an
// announcement, and a probe sent to one address for a unit the broadcast did not reach.
// Failures are thrown as the FailureText values of device/failure.h.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "ip/ethernet_connection.h"

namespace qm207::ip {

using ConnectionList = std::vector<std::unique_ptr<EthernetConnection>>;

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
