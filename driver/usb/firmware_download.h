// Bringing a unit to the firmware this library expects: into its boot loader (0x1F) unless it
// already runs it, the image written record by record with a read-back of each, a verify pass,
// the start of the new firmware, and the waits for the unit to come back in between.
//
// The download runs on the thread of the open or listing call that found the unit, before any
// worker exists for it. Each wait is bounded (20 s for the unit to return, 20 s more for it to
// show the wanted release); tests shorten them with SetFirmwareWaitLimits.
#pragma once

#include <chrono>
#include <cstdint>

#include "usb/usb_device.h"

namespace qm207 {

// The download record: the flash page being written and the page size.
class STM32_DFU {
 public:
  static constexpr uint32_t kNoPage = 0xFFFFFFFF;
  static constexpr uint32_t kPageSize = 1024;
  virtual ~STM32_DFU() = default;

  uint32_t page = kNoPage;  // start address of the page being written
  uint32_t page_size = kPageSize;
};

struct FirmwareWaitLimits {
  std::chrono::milliseconds unit_back{20000};  // for the unit to reappear on the bus
  std::chrono::milliseconds release{20000};    // then for it to show the wanted release
  std::chrono::milliseconds poll{10};          // pause between two looks
};

FirmwareWaitLimits CurrentFirmwareWaitLimits();
// For tests: every later download waits this long at most. The defaults are the real limits.
void SetFirmwareWaitLimits(const FirmwareWaitLimits &limits);

// The boot loader's USB serial text, which shows in its device path.
inline constexpr const char *kBootLoaderSerialText = "000000000001";

// Downloads the firmware image (usb/firmware_image.h) into the open unit. True when the unit
// is open again afterwards running its new firmware; false (the device may be closed) when
// there is no usable image, the unit does not come back in time or a record does not verify.
bool DownloadFirmware(UsbDevice &device, STM32_DFU &record,
                      const FirmwareWaitLimits &limits = CurrentFirmwareWaitLimits());

}  // namespace qm207
