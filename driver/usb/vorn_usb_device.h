// The kernel-driver back-end: unit number n is the device file "vornpp-n" of the driver
// directory (QM207_DRIVER_DIR), reached through the driver stand-in's socket; every operation
// is a control request (usb/kernel_driver_protocol.h).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "usb/kernel_driver_handle.h"
#include "usb/usb_device.h"

namespace qm207 {

class VornUsbDevice : public UsbDevice {
 public:
  static constexpr uint16_t kFirstUnit = 0;
  static constexpr uint16_t kUnitEnd = 64;
  // The kernel driver must report a second version word above this.
  static constexpr uint16_t kOldestRefusedMinor = 12;

  VornUsbDevice();
  ~VornUsbDevice() override;

  int CountUnits(int mode) override;
  uint16_t FirstUnitNumber() const override { return kFirstUnit; }
  uint16_t UnitNumberEnd() const override { return kUnitEnd; }
  bool OpenUnitNumber(uint16_t n) override;
  void Close() override;
  bool IsOpen() const override;
  Backend BackendKind() const override { return Backend::kKernelDriver; }
  std::string DevicePath() override;
  std::string ReadSerial(size_t length) override;  // NotSupportedException

  DriverVersionRecord ReadDriverVersion() override;
  std::optional<DriverVersionRecord> QueryDriverVersion() override;
  bool SelectConfiguration(uint8_t index) override;
  uint32_t PipeCount() override;
  uint32_t PipeCountOfUnit(uint16_t n) override;
  bool OpenSecondHandle() override;
  std::array<uint8_t, 36> GetDeviceInfo() const override { return device_info_; }
  bool VendorTransfer(uint32_t code, uint16_t value, std::span<const uint8_t> buffer,
                      bool flag) override;

  // The open device file (shared with the endpoints); nullptr when closed.
  std::shared_ptr<KernelDriverHandle> Handle() const { return handle_; }

 private:
  // The pipes of the current interface (request 0x222000); nullopt when the request fails.
  std::optional<std::vector<PipeInfo>> ReadPipes();

  std::shared_ptr<KernelDriverHandle> handle_;
  std::shared_ptr<KernelDriverHandle> second_handle_;
};

}  // namespace qm207
