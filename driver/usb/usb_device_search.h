// The searches over unit numbers that the unit search and the firmware download build on,
// and the choice of back-end.
#pragma once

#include <cstdint>
#include <memory>

#include "usb/usb_device.h"

namespace qm207 {

// Release number reported when no unit was found.
inline constexpr uint16_t kNoRelease = 0xFFFF;

// Opens, number by number, the first unit of vendor 0x1E7B and product (and release, when not
// 0) that can be opened; other units opened on the way are closed again. True when the device
// is open on such a unit.
bool OpenByIdentity(UsbDevice &device, uint16_t product, uint16_t release = 0);

// The bcdDevice of the first unit of vendor 0x1E7B and product that can be opened, or
// kNoRelease. Closes the device first when it is open, and leaves it closed.
uint16_t FindReleaseNumber(UsbDevice &device, uint16_t product);

// The kernel driver when it can open a QM207 unit now, else libusb.
UsbDevice::Backend ChooseBackend();

std::unique_ptr<UsbDevice> MakeUsbDevice(UsbDevice::Backend backend);

}  // namespace qm207
