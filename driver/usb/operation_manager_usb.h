// The operation manager of a unit attached by USB: commands and replies over the command and
// reply pipes, conversion packets read by the worker from the data pipe, the EEPROM, and the
// unit's own network settings.
//
// The worker blocks in its read of the data pipe; a command or a stop aborts that pipe so the
// worker comes round at once instead of waiting for the next packet. Nothing spins: the idle
// worker waits on the base's condition variable.
#pragma once

#include <chrono>
#include <memory>

#include "device/operation_manager.h"
#include "usb/usb_device.h"

namespace qm207 {

inline constexpr char kUsbManagerName[] = "QM207 (USB)";

// Results of SetIpDetails besides 0, 7 and 22.
inline constexpr VornStatus kIpAddressRefused = 0x105;
inline constexpr VornStatus kIpPortRefused = 0x10B;

class OperationManagerUsb : public OperationManager {
 public:
  OperationManagerUsb();
  // Stops the worker, then closes the unit and releases its lock.
  ~OperationManagerUsb() override;

  int Run() override;
  // Kind 0: {0xC1, value} and its 1-byte reply; kind 1: {0xC0, value}. Always 0: a failure
  // shows in the status word (7).
  VornStatus SetParameter(int kind, std::uint8_t value) override;

  VornStatus GetDriverVersion(std::uint16_t &major, std::uint16_t &minor) override;
  void GetHardwareVersion(float &version) override;
  VornStatus ReadEeprom(EepromImage &image, bool &success) override;
  // Writes the image with its checksum, then reads it back: 0, 7 or 10.
  VornStatus WriteEeprom(const EepromImage &image) override;
  using OperationManager::AttachTransport;
  VornStatus AttachTransport(std::unique_ptr<UsbDevice> &&device, std::int16_t &handle) override;
  // 22 for a missing argument; 0x105 for an address that is not four dotted decimal fields
  // of at most 3 digits and 255, with a fourth field of 1..254, or that is 127.0.0.1 or
  // 255.255.255.255; 0x10B for port 23; 7 when a command does not go out.
  VornStatus SetIpDetails(const std::int16_t *enabled, const char *address, std::uint16_t length,
                          const std::uint16_t *port) override;
  // 7 when the exchange fails. *length receives the text's size with its NUL; the text (cut
  // to the caller's length, always terminated) and the port are written when a text buffer
  // is given, the flag when asked for.
  VornStatus GetIpDetails(std::int16_t *enabled, char *address, std::uint16_t *length,
                          std::uint16_t *port) override;

  UsbDevice *device() const { return device_.get(); }

 protected:
  void StopTransport() override;
  void InterruptWorker() override;
  std::chrono::milliseconds CommandIdleWait() const override;

 private:
  VornStatus ReadEepromLocked(EepromImage &image);
  void AbortDataPipe();

  std::unique_ptr<UsbDevice> device_;
};

}  // namespace qm207
