// Opening a networked unit and the Ethernet half of the listing.
#pragma once

#include <cstdint>
#include <string>

#include "UsbQm207.h"
#include "device/unit_listing.h"

namespace qm207 {

class EthernetConnection;

// Body of UsbQm207OpenUnitViaIp; may throw (the export translates what escapes).
VornStatus OpenUnitViaIp(std::int16_t *handle, const char *serial, const char *address);

// Ethernet half of UsbQm207Enumerate (bit 1): appends "IP:serial[address:port:]" per
// unlocked unit found, runs after the USB half. Returns the half's status.
VornStatus EnumerateEthernetUnits(UnitListing &listing);

// The listing entry of one found unit: "IP:serial[address:port:]".
std::string EthernetListingEntry(const EthernetConnection &unit);

}  // namespace qm207
