// Placeholder until the USB transport exists: no USB unit can be found.
#include "api/open_usb.h"

namespace qm207 {

VornStatus OpenUsbUnit(std::int16_t *handle, const char *) {
  if (!handle) return VORN_UNKNOWN_HANDLE;
  *handle = 0;
  return VORN_UNIT_NOT_FOUND;
}

VornStatus EnumerateUsbUnits(UnitListing &) {
  return VORN_OK;
}

}  // namespace qm207
