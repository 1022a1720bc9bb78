/*
 * Finds units one at a time. Each device object is made on the chosen back-end, bound to a free
 * unit, opened and quieted. Its firmware is then checked and, when needed, downloaded, and the
 * unit is optionally read for its EEPROM serial.
 */
#include "usb/usb_unit_search.h"

#include "usb/firmware_download.h"
#include "usb/firmware_downloader_fx2.h"
#include "usb/usb_commands.h"
#include "usb/usb_device_search.h"
#include "usb/usb_identity.h"
#include "usb/usb_trace.h"

namespace qm207 {

bool OpenAndIdentify(UsbDevice &device) {
  const bool opened = OpenByIdentity(device, kQm207Product, 0);
  if (opened) {
    device.ReadDriverVersion();
    device.SelectConfiguration(0);
  }
  if (usb::HasProtocolPipes(device)) {
    // A unit left converting by an earlier host would fill the pipes with packets.
    const uint8_t stop[] = {usb::kConversionCommand, 0x00};
    usb::SendCommand(device, stop);
    // The abort and reset discard pending transfers before the version query below reads its
    // reply.
    device.AbortAndResetPipes();
  }
  if (!opened) {
    device.Close();
    return false;
  }
  // A unit in its boot loader skips the version query and goes straight to the download.
  if (device.Release() != kReleaseBootLoader &&
      usb::CheckFirmwareVersion(device) == usb::VersionCheck::kCurrent) {
    return true;
  }
  STM32_DFU record;
  // The version is checked again afterwards, so a download that leaves another version still
  // fails.
  if (DownloadFirmware(device, record) &&
      usb::CheckFirmwareVersion(device) == usb::VersionCheck::kCurrent) {
    return true;
  }
  TraceUsb("unit not offered: its firmware could not be brought to the expected version");
  device.Close();
  return false;
}

std::vector<std::unique_ptr<UsbDevice>> SearchUsbUnits(UnitListing *listing, bool oneOnly) {
  std::vector<std::unique_ptr<UsbDevice>> found;
  const UsbDevice::Backend backend = ChooseBackend();
  for (;;) {
    std::unique_ptr<UsbDevice> device = MakeUsbDevice(backend);
    device->SetState(UsbDevice::kStateInSearch);
    device->SetDownloader(std::make_unique<FirmwareDownloaderFx2>(device.get()));
    if (!device->FindFreeUnit(kVornVendor, kQm207Product)) break;
    // The failing device is dropped, and the search ends at the first unit that cannot be opened
    // or identified.
    if (!OpenAndIdentify(*device)) break;
    if (listing) {
      EepromImage image;
      // The serial is what the EEPROM holds, whether or not its checksum holds.
      if (usb::ReadEepromImage(*device, image) != VORN_COMMS_FAILED) {
        listing->Append("USB:" + ListedSerial(image.SerialText()));
      }
    }
    found.push_back(std::move(device));
    if (oneOnly) break;
  }
  // Called even when no unit was found.
  if (listing) listing->CountTerminatingNul();
  return found;
}

}  // namespace qm207
