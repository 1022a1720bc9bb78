/*
 * Scans unit numbers from FirstUnitNumber up to UnitNumberEnd, opening each in turn and comparing
 * the descriptor's vendor, product and release. The back-end is chosen by probing the kernel
 * driver first.
 */
#include "usb/usb_device_search.h"

#include "usb/usb_identity.h"
#include "usb/usb_trace.h"
#include "usb/vorn_usb_device.h"
#include "usb/win_usb_device.h"

namespace qm207 {

namespace {
bool IsWanted(const UsbDevice &device, uint16_t product, uint16_t release) {
  // A release of 0 accepts any bcdDevice.
  return device.Vendor() == kVornVendor && device.Product() == product &&
         (release == 0 || device.Release() == release);
}
}  // namespace

bool OpenByIdentity(UsbDevice &device, uint16_t product, uint16_t release) {
  const int count = device.CountUnits(2);
  int opened = 0;
  for (uint32_t n = device.FirstUnitNumber(); n < device.UnitNumberEnd(); ++n) {
    if (!device.OpenUnitNumber(static_cast<uint16_t>(n))) continue;
    ++opened;
    if (IsWanted(device, product, release)) return true;
    device.Close();
    // The scan ends early once as many units have opened as CountUnits(2) reported.
    if (opened >= count) break;
  }
  // Without a match, the last unit opened was closed above, so this reports IsOpen after that
  // close.
  return device.IsOpen();
}

uint16_t FindReleaseNumber(UsbDevice &device, uint16_t product) {
  const int count = device.CountUnits(1);
  // With nothing openable, the device is left as it was, open or not.
  if (count == 0) return kNoRelease;
  if (device.IsOpen()) device.Close();
  int opened = 0;
  for (uint32_t n = device.FirstUnitNumber(); n < device.UnitNumberEnd(); ++n) {
    if (!device.OpenUnitNumber(static_cast<uint16_t>(n))) continue;
    ++opened;
    if (IsWanted(device, product, 0)) {
      const uint16_t release = device.Release();
      // The release is taken before the device is closed.
      device.Close();
      return release;
    }
    device.Close();
    if (opened >= count) break;
  }
  return kNoRelease;
}

UsbDevice::Backend ChooseBackend() {
  VornUsbDevice probe;
  // The probe is a kernel-driver device, left closed by FindReleaseNumber and destroyed on return.
  const bool kernel = FindReleaseNumber(probe, kQm207Product) != kNoRelease;
  TraceUsb(kernel ? "back-end: kernel driver" : "back-end: libusb");
  return kernel ? UsbDevice::Backend::kKernelDriver : UsbDevice::Backend::kLibusb;
}

std::unique_ptr<UsbDevice> MakeUsbDevice(UsbDevice::Backend backend) {
  if (backend == UsbDevice::Backend::kKernelDriver) return std::make_unique<VornUsbDevice>();
  // Any value other than kKernelDriver yields the libusb device.
  return std::make_unique<WinUsbDevice>();
}

}  // namespace qm207
