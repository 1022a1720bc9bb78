// The exported functions. Each one either runs the common frame of a call on an open unit
// (WithOpenUnit) or catches everything itself: nothing is thrown past an export.
#include "UsbQm207.h"
#include "api/open_ethernet.h"
#include "api/open_usb.h"
#include "api/unit_info.h"
#include "api/unit_registry.h"
#include "device/failure.h"
#include "platform/library_version.h"

using qm207::GenericLoggerDevice;
using qm207::WithOpenUnit;

extern "C" {

// Whatever OpenUsbUnit throws is turned into a status here, so no exception crosses into the
// caller.
USBQM207_API VornStatus UsbQm207OpenUnit(int16_t *handle, const char *serial) {
  try {
    return qm207::OpenUsbUnit(handle, serial);
  } catch (...) {
    return qm207::TranslateCurrentFailure(VORN_OK);
  }
}

USBQM207_API VornStatus UsbQm207OpenUnitViaIp(int16_t *handle, const char *serial,
                                              const char *address) {
  try {
    return qm207::OpenUnitViaIp(handle, serial, address);
  } catch (...) {
    return qm207::TranslateCurrentFailure(VORN_OK);
  }
}

// Close reports VORN_OK for a handle that is not open, and VORN_UNIT_BUSY when another call holds
// the unit lock; it does not wait for that call.
USBQM207_API VornStatus UsbQm207CloseUnit(int16_t handle) {
  try {
    return qm207::UnitRegistry::Instance().Close(handle);
  } catch (...) {
    return qm207::TranslateCurrentFailure(VORN_OK, VORN_COMMS_FAILED);
  }
}

USBQM207_API VornStatus UsbQm207GetUnitInfo(int16_t handle, char *text, int16_t textLength,
                                            int16_t *requiredSize, uint32_t info) {
  if (!requiredSize) return VORN_NULL_ARGUMENT;
  // The library version is answered before any handle lookup, so it works with no unit open.
  if (info == QM207_INFO_LIBRARY_VERSION) {
    qm207::CopyInfoText(qm207::platform::LibraryVersionText(), text, textLength, requiredSize);
    return VORN_OK;
  }
  // Tells apart a handle that was never found (or was closed) from work that itself returned
  // VORN_UNKNOWN_HANDLE; only the first takes the branch below.
  bool open = false;
  const VornStatus status = WithOpenUnit(handle, [&](GenericLoggerDevice &device) {
    open = true;
    std::string formed;
    const VornStatus result = qm207::UnitInfoText(device, info, formed);
    qm207::CopyInfoText(formed, text, textLength, requiredSize);
    return result;
  });
  if (status == VORN_UNKNOWN_HANDLE && !open) {
    // CopyInfoText would report 1 for the empty text's NUL; requiredSize is then forced to 0 to
    // signal no text at all.
    qm207::CopyInfoText("", text, textLength, requiredSize);
    *requiredSize = 0;
    // Codes up to QM207_INFO_DRIVER_VERSION are known but need an open unit; any higher code is
    // rejected as unknown.
    return info <= QM207_INFO_DRIVER_VERSION ? VORN_INFO_UNAVAILABLE : VORN_BAD_INFO_CODE;
  }
  return status;
}

USBQM207_API VornStatus UsbQm207SetChannel(int16_t handle, int32_t channel, int32_t dataType,
                                           int16_t wires) {
  return WithOpenUnit(handle, [&](GenericLoggerDevice &device) {
    return device.SetChannel(channel, dataType, wires);
  });
}

USBQM207_API VornStatus UsbQm207SetMains(int16_t handle, uint16_t sixtyHertz) {
  return WithOpenUnit(handle, [&](GenericLoggerDevice &device) {
    // Any nonzero value selects 60 Hz, stored as parameter value 1; zero stores 0.
    return device.manager().SetParameter(qm207::kParameterMains, sixtyHertz != 0 ? 1 : 0);
  });
}

USBQM207_API VornStatus UsbQm207GetValue(int16_t handle, int32_t channel, int32_t *value,
                                         int16_t filtered) {
  return WithOpenUnit(handle, [&](GenericLoggerDevice &device) {
    // The null check runs inside the frame, so an unknown handle reports VORN_UNKNOWN_HANDLE and a
    // busy unit VORN_UNIT_BUSY before a null value is noticed.
    if (!value) return static_cast<VornStatus>(VORN_NULL_ARGUMENT);
    return device.GetValue(channel, *value, filtered != 0);
  });
}

USBQM207_API VornStatus UsbQm207IpDetails(int16_t handle, int16_t *enabled, char *address,
                                          uint16_t *length, uint16_t *port, uint32_t action) {
  return WithOpenUnit(handle, [&](GenericLoggerDevice &device) {
    if (!length) return static_cast<VornStatus>(VORN_NULL_ARGUMENT);
    // Action 1 writes the settings and 0 reads them. The write passes *length by value, while the
    // read is handed the pointer itself.
    if (action > 1) return static_cast<VornStatus>(VORN_BAD_ARGUMENT);
    if (action == 1) return device.manager().SetIpDetails(enabled, address, *length, port);
    return device.manager().GetIpDetails(enabled, address, length, port);
  });
}

USBQM207_API VornStatus UsbQm207ApplyFix(uint32_t, uint32_t) {
  return VORN_OK;
}

}  // extern "C"
