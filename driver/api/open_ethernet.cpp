// UsbQm207OpenUnitViaIp and the Ethernet half of UsbQm207Enumerate: discovery, then (for an
// open) the lock, the keep-alive, the EEPROM, the handle and the worker.
#include "api/open_ethernet.h"

#include <memory>
#include <string>

#include "api/unit_registry.h"
#include "device/failure.h"
#include "device/qm207_device.h"
#include "ip/discovery.h"
#include "ip/operation_manager_ip.h"
#include "platform/os_version.h"

namespace qm207 {
namespace {

// Discovery failures: the texts of the table give their status; the others (several units
// at one address, a port out of range) fail the open as "not found".
VornStatus StatusOfDiscoveryFailure(const FailureText &failure, VornStatus otherwise) {
  const VornStatus status = StatusOfFailureText(failure.text);
  return status != VORN_OK ? status : otherwise;
}

}  // namespace

VornStatus OpenUnitViaIp(std::int16_t *handle, const char *serial, const char *address) {
  if (!handle) return VORN_UNKNOWN_HANDLE;
  *handle = 0;
  auto manager = std::make_unique<OperationManagerIp>();
  if (!platform::OperatingSystemSupported()) return VORN_OS_UNSUPPORTED;

  std::unique_ptr<EthernetConnection> chosen;
  try {
    // The first unit in discovery order whose serial matches exactly (no change of case);
    // the others are freed with the list.
    for (auto &found : ip::DiscoverUnits(address)) {
      if (!chosen && (!serial || found->Serial() == serial)) chosen = std::move(found);
    }
  } catch (const FailureText &failure) {
    return StatusOfDiscoveryFailure(failure, VORN_UNIT_NOT_FOUND);
  }
  if (!chosen) return VORN_UNIT_NOT_FOUND;

  // From here a failure destroys the device, whose manager then ends the keep-alive, gives
  // the lock up when it was granted and closes the socket.
  OperationManagerIp &ipManager = *manager;
  auto device = std::make_unique<qm207Device>(std::move(manager));
  bool locked = false;
  if (chosen->OpenSocket() != VORN_OK || chosen->ExchangeLock(locked) != VORN_OK || !locked) {
    return VORN_UNIT_NOT_FOUND;
  }
  EthernetConnection &connection = *chosen;
  if (!ipManager.StartKeepAlive(std::move(chosen))) return VORN_UNIT_NOT_FOUND;

  EepromImage image;
  bool eepromRead = false;
  const VornStatus eeprom = ipManager.ReadEeprom(image, eepromRead);
  if (eeprom == VORN_EEPROM_BAD) {
    image = EepromImage::Default();
  } else if (eeprom != VORN_OK) {
    return VORN_UNIT_NOT_FOUND;
  }
  device->SetMac(image.Mac());

  auto reservation = UnitRegistry::Instance().ReserveEthernetHandle();
  if (const VornStatus attached =
          device->AttachEthernetUnit(connection, image, reservation.handle());
      attached != VORN_OK) {
    return attached;
  }
  return PublishOpenedDevice(std::move(device), handle);
}

std::string EthernetListingEntry(const EthernetConnection &unit) {
  // "IP:" serial "[" address ":" port ":" lock-state text (empty) "]"
  return "IP:" + ListedSerial(unit.Serial()) + "[" + unit.AddressText() + ":" +
         std::to_string(unit.Port()) + ":]";
}

VornStatus EnumerateEthernetUnits(UnitListing &listing) {
  try {
    for (const auto &found : ip::DiscoverUnits(nullptr))
      listing.Append(EthernetListingEntry(*found));
  } catch (const FailureText &failure) {
    return StatusOfDiscoveryFailure(failure, VORN_OK);
  }
  return VORN_OK;
}

}  // namespace qm207
