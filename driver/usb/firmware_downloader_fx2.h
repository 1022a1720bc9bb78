// The older download path, for units built around an FX2-type USB controller: the controller's
// CPU is held, the records are written into its memory with vendor requests, and the CPU is let
// run again. Every device of the unit search carries one; nothing in this system starts it.
#pragma once

#include <span>

#include "usb/usb_device.h"

namespace qm207 {

class FirmwareDownloaderFx2 : public FirmwareDownloader {
 public:
  // CPU control registers of the controller, written in this order.
  static constexpr uint16_t kCpuControl = 0xE600;
  static constexpr uint16_t kCpuControlOld = 0x7F92;

  // The device is not owned; it owns this downloader.
  explicit FirmwareDownloaderFx2(UsbDevice *device) : device_(device) {}

  // Holds the CPU, writes each record up to the first of length 0, lets the CPU run. False as
  // soon as a request fails. Throws NullArgumentException without a device.
  bool Download(std::span<const Fx2Record> records) override;

 private:
  UsbDevice *device_;
};

}  // namespace qm207
