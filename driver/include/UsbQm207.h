/* UsbQm207: the public interface of the QM-207 logger library.
 *
 * Ten plain C functions find, open, configure, read and close QM-207 units on
 * USB or Ethernet. Every function returns a status code (0 = success); no
 * function allocates memory for the caller or calls back into it. */
#ifndef USBQM207_H
#define USBQM207_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* On Windows the functions use the stdcall convention; the DLL's module-definition file
 * exports them. Elsewhere only these ten symbols are visible. */
#if defined(_WIN32)
#define USBQM207_API
#define USBQM207_CALL __stdcall
#elif defined(USBQM207_BUILDING_LIBRARY)
#define USBQM207_API __attribute__((visibility("default")))
#define USBQM207_CALL
#else
#define USBQM207_API
#define USBQM207_CALL
#endif

typedef uint32_t VornStatus;

/* Status codes: the numbers are the interface. */
enum {
  VORN_OK = 0,
  VORN_UNIT_NOT_FOUND = 3,
  VORN_UNIT_COMMAND_FAILED = 4,
  VORN_NOT_CONNECTED = 6,
  VORN_COMMS_FAILED = 7,
  VORN_DRIVER_TOO_OLD = 9,
  VORN_EEPROM_BAD = 10,
  VORN_OS_UNSUPPORTED = 11,
  VORN_UNKNOWN_HANDLE = 12,
  VORN_BAD_ARGUMENT = 13,
  VORN_BAD_CHANNEL = 16,
  VORN_NULL_ARGUMENT = 22,
  VORN_NO_SAMPLES = 37,
  VORN_BAD_INFO_CODE = 41,
  VORN_INFO_UNAVAILABLE = 42,
  VORN_NOT_AVAILABLE = 63,
  VORN_UNIT_BUSY = 67,
  VORN_SOCKET_FAILED = 0x109,
  VORN_SOCKET_STARTUP_FAILED = 0x10A,
  VORN_VALUE_NOT_NEW = 0x118
};

/* Data types of a channel (UsbQm207SetChannel). */
enum {
  QM207_TYPE_OFF = 0,
  QM207_TYPE_PT100 = 1,             /* thousandths of a degree Celsius */
  QM207_TYPE_PT1000 = 2,            /* thousandths of a degree Celsius */
  QM207_TYPE_RESISTANCE_LOW = 3,    /* micro-ohms of the calibration scale */
  QM207_TYPE_RESISTANCE_HIGH = 4,   /* milli-ohms of the calibration scale */
  QM207_TYPE_DIFF_HIGH_GAIN = 5,    /* differential voltage */
  QM207_TYPE_DIFF_LOW_GAIN = 6,
  QM207_TYPE_SINGLE_HIGH_GAIN = 7,  /* single-ended, channels n and n + 4 */
  QM207_TYPE_SINGLE_LOW_GAIN = 8
};

/* Transports for UsbQm207Enumerate. */
enum { QM207_TRANSPORT_USB = 1, QM207_TRANSPORT_ETHERNET = 2 };

/* Information codes for UsbQm207GetUnitInfo. */
enum {
  QM207_INFO_LIBRARY_VERSION = 0,
  QM207_INFO_HARDWARE_VERSION = 1,
  QM207_INFO_EEPROM_VERSION = 2,
  QM207_INFO_TRANSPORT_NAME = 3,
  QM207_INFO_SERIAL = 4,
  QM207_INFO_CALIBRATION_DATE = 5,
  QM207_INFO_DRIVER_VERSION = 6,
  QM207_INFO_MAC_ADDRESS = 11
};

USBQM207_API VornStatus USBQM207_CALL UsbQm207OpenUnit(int16_t *handle, const char *serial);
USBQM207_API VornStatus USBQM207_CALL UsbQm207OpenUnitViaIp(int16_t *handle, const char *serial,
                                                            const char *address);
USBQM207_API VornStatus USBQM207_CALL UsbQm207CloseUnit(int16_t handle);
USBQM207_API VornStatus USBQM207_CALL UsbQm207GetUnitInfo(int16_t handle, char *text,
                                                          int16_t textLength, int16_t *requiredSize,
                                                          uint32_t info);
USBQM207_API VornStatus USBQM207_CALL UsbQm207SetChannel(int16_t handle, int32_t channel,
                                                         int32_t dataType, int16_t wires);
USBQM207_API VornStatus USBQM207_CALL UsbQm207SetMains(int16_t handle, uint16_t sixtyHertz);
USBQM207_API VornStatus USBQM207_CALL UsbQm207GetValue(int16_t handle, int32_t channel,
                                                       int32_t *value, int16_t filtered);
USBQM207_API VornStatus USBQM207_CALL UsbQm207Enumerate(char *details, uint32_t *length,
                                                        uint32_t transports);
USBQM207_API VornStatus USBQM207_CALL UsbQm207IpDetails(int16_t handle, int16_t *enabled,
                                                        char *address, uint16_t *length,
                                                        uint16_t *port, uint32_t action);
USBQM207_API VornStatus USBQM207_CALL UsbQm207ApplyFix(uint32_t first, uint32_t second);

#ifdef __cplusplus
}
#endif

#endif /* USBQM207_H */
