// Opening a USB unit and the USB half of the listing.
#pragma once

#include <cstdint>

#include "UsbQm207.h"
#include "device/unit_listing.h"

namespace qm207 {

// Body of UsbQm207OpenUnit; may throw (the export translates what escapes).
VornStatus OpenUsbUnit(std::int16_t *handle, const char *serial);

// USB half of UsbQm207Enumerate (bit 0): appends "USB:serial" per unit, then calls
// listing.CountTerminatingNul() when it listed any. Returns the half's status.
VornStatus EnumerateUsbUnits(UnitListing &listing);

}  // namespace qm207
