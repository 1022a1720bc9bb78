// Placeholder until the Ethernet transport exists: no networked unit can be found.
#include "api/open_ethernet.h"

namespace qm207 {

VornStatus OpenUnitViaIp(std::int16_t *handle, const char *, const char *) {
  if (!handle) return VORN_UNKNOWN_HANDLE;
  *handle = 0;
  return VORN_UNIT_NOT_FOUND;
}

VornStatus EnumerateEthernetUnits(UnitListing &) {
  return VORN_OK;
}

}  // namespace qm207
