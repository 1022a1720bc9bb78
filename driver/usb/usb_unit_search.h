// The search for attached units that the USB open and listing functions share: one device
// object per unit that is free, opened, identified and, where needed, brought to the expected
// firmware; the units that stay open are handed to the caller, still open.
#pragma once

#include <memory>
#include <vector>

#include "device/unit_listing.h"
#include "usb/usb_device.h"

namespace qm207 {

// Opens the first free unit (any release), stops its conversions, and checks its firmware,
// downloading the image when the unit runs its boot loader or another version. True when the
// unit is open and runs the expected firmware; otherwise the device is closed.
// May raise KernalDriverException (the driver is too old).
bool OpenAndIdentify(UsbDevice &device);

// Walks the free units on the back-end chosen now, until one cannot be opened and identified
// (or after the first, when oneOnly). With a listing, "USB:" and each unit's EEPROM serial are
// appended per unit and the length then counts the terminating NUL. May raise
// KernalDriverException; the units found until then are closed with the vector.
std::vector<std::unique_ptr<UsbDevice>> SearchUsbUnits(UnitListing *listing, bool oneOnly);

}  // namespace qm207
