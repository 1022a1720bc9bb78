// UsbQm207Enumerate: one text listing the units of the transports asked for, USB first.
#include <cstring>

#include "UsbQm207.h"
#include "api/open_ethernet.h"
#include "api/open_usb.h"
#include "device/failure.h"
#include "device/unit_listing.h"

extern "C" USBQM207_API VornStatus UsbQm207Enumerate(char *details, uint32_t *length,
                                                     uint32_t transports) {
  if (!length) return VORN_NULL_ARGUMENT;
  // A buffer that does not exist cannot be cleared or filled.
  if (!details && *length > 0) return VORN_NULL_ARGUMENT;
  if (details) std::memset(details, 0, *length);
  qm207::UnitListing listing(details, *length);
  VornStatus status = VORN_OK;
  try {
    if (transports & QM207_TRANSPORT_USB) status = qm207::EnumerateUsbUnits(listing);
    if (transports & QM207_TRANSPORT_ETHERNET) status = qm207::EnumerateEthernetUnits(listing);
  } catch (...) {
    status = qm207::TranslateCurrentFailure(status, VORN_UNIT_NOT_FOUND);
  }
  *length = listing.reportedLength();
  return status;
}
