// UsbQm207OpenUnit and the USB half of UsbQm207Enumerate: the unit search, then (for an open)
// the EEPROM, the serial comparison, the device object, the handle and the worker.
#include "api/open_usb.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "api/unit_registry.h"
#include "device/failure.h"
#include "device/qm207_device.h"
#include "platform/os_version.h"
#include "usb/operation_manager_usb.h"
#include "usb/usb_commands.h"
#include "usb/usb_unit_search.h"

namespace qm207 {
namespace {

// The EEPROM's serial field holds up to 10 characters, so that many are compared.
constexpr size_t kLongestSerial = EepromImage::kSerialLength;

}  // namespace

VornStatus OpenUsbUnit(std::int16_t *handle, const char *serial) {
  if (!handle) return VORN_UNKNOWN_HANDLE;
  *handle = 0;
  auto manager = std::make_unique<OperationManagerUsb>();
  if (!platform::OperatingSystemSupported()) return VORN_OS_UNSUPPORTED;

  std::string wanted;
  if (serial) {
    // A longer serial can match no unit; cutting it could open the wrong one.
    if (::strnlen(serial, kLongestSerial + 1) > kLongestSerial) return VORN_UNIT_NOT_FOUND;
    wanted = serial;
    for (char &c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }

  // Units not chosen are closed with the list.
  auto units = SearchUsbUnits(nullptr, serial == nullptr);
  std::unique_ptr<UsbDevice> chosen;
  EepromImage image;
  for (auto &unit : units) {
    if (chosen) break;
    EepromImage read;
    if (usb::ReadEepromImage(*unit, read) != VORN_OK) continue;
    if (serial && read.SerialText() != wanted) continue;
    chosen = std::move(unit);
    image = read;
  }
  units.clear();
  if (!chosen) return VORN_UNIT_NOT_FOUND;

  auto device = std::make_unique<qm207Device>(std::move(manager));
  device->SetMac(image.Mac());
  if (const VornStatus attached = device->AttachUsbUnit(std::move(chosen), image);
      attached != VORN_OK) {
    return attached;
  }
  return PublishOpenedDevice(std::move(device), handle);
}

VornStatus EnumerateUsbUnits(UnitListing &listing) {
  try {
    OperationManagerUsb manager;
    if (!platform::OperatingSystemSupported()) return VORN_OS_UNSUPPORTED;
    // The units found are closed again when the list goes.
    SearchUsbUnits(&listing, false);
  } catch (...) {
    return TranslateCurrentFailure(VORN_OK);
  }
  return VORN_OK;
}

}  // namespace qm207
