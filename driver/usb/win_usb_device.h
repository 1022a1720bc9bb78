// The libusb back-end (the generic-driver back-end): a unit is selected by its device path,
// a text built from the bus position and the USB identity of a device on libusb's device list:
//   "usb-<bus>-<port>[.<port>...]#vid_1e7b&pid_1011#<USB serial string>"
// so that the searches by identity text and by serial work on the text alone. Unit numbers
// (0x3FFF up to 0x403F) only register open units. A device whose interface 0 is held by a
// kernel driver is not this back-end's (like a device of another service).
//
// The lock of a unit is named by its whole device path (it has no "/").
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "usb/usb_device.h"
#include "usb/win_usb_handle.h"
#include "usb/winusb_delay_load.h"

namespace qm207 {

class WinUsbDevice : public UsbDevice {
 public:
  static constexpr uint16_t kFirstUnit = 0x3FFF;
  static constexpr uint16_t kUnitEnd = 0x403F;

  // Binds libusb (WinUsbDelayLoad); unbound, the device finds and opens nothing.
  WinUsbDevice();
  ~WinUsbDevice() override;

  int CountUnits(int mode) override;
  uint16_t FirstUnitNumber() const override { return kFirstUnit; }
  uint16_t UnitNumberEnd() const override { return kUnitEnd; }
  bool OpenUnitNumber(uint16_t n) override;
  void Close() override;
  bool IsOpen() const override;
  Backend BackendKind() const override { return Backend::kLibusb; }
  // The stored path when a device with exactly that path is present and free of a kernel
  // driver, else "".
  std::string DevicePath() override;
  // The first device whose path carries the identity text, is not open in this process and
  // whose lock can be taken (and is released again) becomes the device's path.
  bool FindFreeUnit(uint16_t vendor, uint16_t product) override;
  // With a text: true when a device path carrying the identity also contains the text; with
  // adopt, the device takes that path and text receives its previous one. Without a match and
  // with adopt, a path equal to the device's own path rewritten to the identity is adopted.
  // Without a text: true when a path equal to the device's own path is present.
  bool FindUnitBySerial(uint16_t vendor, uint16_t product, std::string *text, bool adopt) override;
  void SetWantedIdentity(uint16_t vendor, uint16_t product) override;
  // String descriptor 3: the low byte of each character, at most 10, upper case.
  std::string ReadSerial(size_t length) override;

  DriverVersionRecord ReadDriverVersion() override { return {1, 0, 0}; }
  std::optional<DriverVersionRecord> QueryDriverVersion() override {
    return DriverVersionRecord{1, 0, 0};
  }
  bool SelectConfiguration(uint8_t index) override;
  uint32_t PipeCount() override;
  uint32_t PipeCountOfUnit(uint16_t n) override;
  bool VendorTransfer(uint32_t code, uint16_t value, std::span<const uint8_t> buffer,
                      bool flag) override;

  bool IsLibraryBound() const { return usb_ && usb_->IsBound(); }
  const std::string &StoredPath() const { return path_; }
  void SetStoredPath(std::string path) { path_ = std::move(path); }

  // The device paths on the bus now (service_only: leaving out devices held by a kernel
  // driver); empty when libusb is not bound.
  std::vector<std::string> DevicePaths(bool service_only);

 private:
  // Calls visit(path, handle) for each device on the bus, in list order (service_only: only
  // devices of the wanted vendor free of a kernel driver). handle is the device opened for
  // the walk, or nullptr when it was not opened; visit returns true to keep the handle (it
  // then owns it) and end the walk.
  template <typename Visit>
  void Walk(bool service_only, Visit visit);
  std::optional<std::vector<PipeInfo>> QueryPipes(uint8_t alternate);

  std::shared_ptr<WinUsbDelayLoad> usb_;
  std::shared_ptr<WinUsbHandle> handle_;
  std::string path_;
  uint16_t wanted_vendor_ = 0x1E7B;
  uint16_t wanted_product_ = 0x1011;
  uint8_t alternate_ = 0;
};

}  // namespace qm207
