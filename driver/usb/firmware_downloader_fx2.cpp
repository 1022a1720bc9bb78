#include "usb/firmware_downloader_fx2.h"

#include "device/failure.h"

namespace qm207 {

bool FirmwareDownloaderFx2::Download(std::span<const Fx2Record> records) {
  if (!device_) throw NullArgumentException();
  // The byte request writes 1 when its flag is false (hold) and 0 when it is true (run).
  auto cpu = [&](bool run) {
    return device_->VendorTransfer(UsbDevice::kVendorWriteByte, kCpuControl, {}, run) &&
           device_->VendorTransfer(UsbDevice::kVendorWriteByte, kCpuControlOld, {}, run);
  };
  if (!cpu(false)) return false;
  for (const Fx2Record &record : records) {
    if (record.length == 0) break;
    const size_t length = std::min<size_t>(record.length, record.data.size());
    if (!device_->VendorTransfer(UsbDevice::kVendorWriteBlock, record.address,
                                 std::span(record.data).first(length), false)) {
      return false;
    }
  }
  return cpu(true);
}

}  // namespace qm207
