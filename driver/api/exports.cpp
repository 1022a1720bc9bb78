// Placeholder exports: no transport yet, so no unit can be opened.
#include "UsbQm207.h"

#include <cstring>

extern "C" {
VornStatus UsbQm207OpenUnit(int16_t *handle, const char *) {
  if (!handle) return VORN_UNKNOWN_HANDLE;
  *handle = 0;
  return VORN_UNIT_NOT_FOUND;
}
VornStatus UsbQm207OpenUnitViaIp(int16_t *handle, const char *, const char *) {
  if (!handle) return VORN_UNKNOWN_HANDLE;
  *handle = 0;
  return VORN_UNIT_NOT_FOUND;
}
VornStatus UsbQm207CloseUnit(int16_t) { return VORN_OK; }
VornStatus UsbQm207GetUnitInfo(int16_t, char *text, int16_t textLength, int16_t *requiredSize,
                               uint32_t info) {
  if (!requiredSize) return VORN_NULL_ARGUMENT;
  if (info != 0) {
    if (text && textLength > 0) text[0] = 0;
    *requiredSize = 0;
    return info <= 6 ? VORN_INFO_UNAVAILABLE : VORN_BAD_INFO_CODE;
  }
  const char *version = QM207_LIBRARY_VERSION;
  *requiredSize = static_cast<int16_t>(std::strlen(version) + 1);
  if (text && textLength > 0) {
    std::strncpy(text, version, textLength - 1);
    text[textLength - 1] = 0;
  }
  return VORN_OK;
}
VornStatus UsbQm207SetChannel(int16_t, int32_t, int32_t, int16_t) { return VORN_UNKNOWN_HANDLE; }
VornStatus UsbQm207SetMains(int16_t, uint16_t) { return VORN_UNKNOWN_HANDLE; }
VornStatus UsbQm207GetValue(int16_t, int32_t, int32_t *, int16_t) { return VORN_UNKNOWN_HANDLE; }
VornStatus UsbQm207Enumerate(char *details, uint32_t *length, uint32_t) {
  if (!length) return VORN_NULL_ARGUMENT;
  if (details && *length) std::memset(details, 0, *length);
  *length = 0;
  return VORN_OK;
}
VornStatus UsbQm207IpDetails(int16_t, int16_t *, char *, uint16_t *, uint16_t *, uint32_t) {
  return VORN_UNKNOWN_HANDLE;
}
VornStatus UsbQm207ApplyFix(uint32_t, uint32_t) { return VORN_OK; }
}
