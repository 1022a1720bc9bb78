#include "usb/firmware_download.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <thread>

#include "usb/firmware_image.h"
#include "usb/usb_commands.h"
#include "usb/usb_device_search.h"
#include "usb/usb_identity.h"
#include "usb/usb_trace.h"
#include "usb/win_usb_device.h"

namespace qm207 {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex limitsLock;
FirmwareWaitLimits limits;

constexpr size_t kFlashWriteSize = 22;
constexpr uint8_t kPreparedPage[] = {0xFF, 0xFF, 0xFF, 0xFF};

void SendFlashWrite(UsbDevice &device, uint32_t address, std::span<const uint8_t> data) {
  std::array<uint8_t, kFlashWriteSize> command{usb::kFlashWrite,
                                               static_cast<uint8_t>(address >> 24),
                                               static_cast<uint8_t>(address >> 16),
                                               static_cast<uint8_t>(address >> 8),
                                               static_cast<uint8_t>(address),
                                               static_cast<uint8_t>(data.size())};
  std::copy_n(data.begin(), std::min<size_t>(data.size(), 16), command.begin() + 6);
  // Not checked by its count: a write that did not arrive shows in the read-back.
  usb::SendCommand(device, command);
}

// Reads 64 bytes back from address and compares the first data.size() of them.
bool ReadBackMatches(UsbDevice &device, uint32_t address, std::span<const uint8_t> data) {
  const uint8_t command[] = {usb::kFlashRead,
                             static_cast<uint8_t>(address >> 24),
                             static_cast<uint8_t>(address >> 16),
                             static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address),
                             0x00,
                             static_cast<uint8_t>(usb::kFlashReadSize)};
  if (!usb::SendCommand(device, command)) return false;
  std::array<uint8_t, usb::kFlashReadSize> reply{};
  const size_t moved = usb::ReadReply(device, reply);
  // Bytes that never arrived must not compare equal by chance.
  return moved >= data.size() && std::equal(data.begin(), data.end(), reply.begin());
}

// The text that names the unit's position on the bus in a libusb device path (the part before
// its identity), which stays the same whatever program the unit runs; "" when there is none.
std::string BusPositionText(UsbDevice &device) {
  auto *generic = dynamic_cast<WinUsbDevice *>(&device);
  if (!generic) return {};
  const std::string &path = generic->StoredPath();
  const size_t identity = path.find("vid_");
  return identity == std::string::npos ? std::string() : path.substr(0, identity);
}

// Until the unit is back on the bus: its own path is present, or (when no boot loader was
// seen before the restart) a path carrying the text is, which the device then takes while the
// text receives its previous path. A unit that came back under another serial (a boot loader
// that starts the application) is also found at its old position on the bus.
bool WaitUntilBack(UsbDevice &device, std::string &text, bool bootLoaderSeen,
                   const FirmwareWaitLimits &wait) {
  const std::string position = BusPositionText(device);
  const auto end = Clock::now() + wait.unit_back;
  for (;;) {
    if (device.FindUnitBySerial(kVornVendor, kQm207Product, nullptr, false)) return true;
    if (!bootLoaderSeen && device.FindUnitBySerial(kVornVendor, kQm207Product, &text, true))
      return true;
    if (!position.empty()) {
      std::string found = position;
      if (device.FindUnitBySerial(kVornVendor, kQm207Product, &found, true)) return true;
    }
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(wait.poll);
  }
}

bool WaitForRelease(UsbDevice &device, uint16_t release, const FirmwareWaitLimits &wait) {
  const auto end = Clock::now() + wait.release;
  for (;;) {
    if (FindReleaseNumber(device, kQm207Product) == release) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(wait.poll);
  }
}

bool Reopen(UsbDevice &device, uint16_t release) {
  if (!OpenByIdentity(device, kQm207Product, release)) return false;
  device.ReadDriverVersion();
  return device.SelectConfiguration(0);
}

// Writes one data record, preparing its page first when the record starts inside a page that
// no earlier record began; then reads it back. False on a read-back difference.
bool WriteRecord(UsbDevice &device, STM32_DFU &record, const ImageDataRecord &data) {
  const uint64_t address = data.address;
  const uint64_t size = record.page_size;
  const uint64_t end = address + data.bytes().size();
  const uint64_t current = record.page;
  const bool inside =
      record.page != STM32_DFU::kNoPage && address >= current && address < current + size;
  if (!inside) {
    if (address % size != 0) {
      const uint64_t start = address - address % size;
      // A write at a page's start erases the page in the boot loader.
      SendFlashWrite(device, static_cast<uint32_t>(start), kPreparedPage);
      if (!ReadBackMatches(device, static_cast<uint32_t>(start), kPreparedPage)) return false;
      record.page = static_cast<uint32_t>(end > start + size ? start + size : start);
    } else {
      record.page = static_cast<uint32_t>(address);
    }
  } else if (end > current + size) {
    record.page = static_cast<uint32_t>(current + size);
  }
  SendFlashWrite(device, data.address, data.bytes());
  return ReadBackMatches(device, data.address, data.bytes());
}

}  // namespace

FirmwareWaitLimits CurrentFirmwareWaitLimits() {
  std::lock_guard guard(limitsLock);
  return limits;
}

void SetFirmwareWaitLimits(const FirmwareWaitLimits &newLimits) {
  std::lock_guard guard(limitsLock);
  limits = newLimits;
}

bool DownloadFirmware(UsbDevice &device, STM32_DFU &record, const FirmwareWaitLimits &wait) {
  std::string why;
  const auto image = CurrentFirmwareImage(&why);
  if (!image) {
    TraceUsb("firmware download impossible: " + why);
    return false;
  }
  // Never put a unit into its boot loader with an image that cannot be written whole.
  size_t dataRecords = 0;
  if (WalkFirmwareImage(*image,
                        [&](const ImageDataRecord &) {
                          ++dataRecords;
                          return true;
                        }) != WalkResult::kComplete ||
      dataRecords == 0) {
    TraceUsb("firmware download impossible: the firmware image is malformed or empty");
    return false;
  }

  std::string text = kBootLoaderSerialText;
  const bool bootLoaderSeen = device.FindUnitBySerial(kVornVendor, kQm207Product, &text, false);
  if (device.Release() != kReleaseBootLoader) {
    TraceUsb("firmware: restarting the unit into its boot loader");
    const uint8_t restart[] = {usb::kRestartIntoBootLoader};
    usb::SendCommand(device, restart);
    device.Close();
    if (!WaitUntilBack(device, text, bootLoaderSeen, wait)) {
      TraceUsb("firmware: the unit did not come back after the restart");
      return false;
    }
    if (!WaitForRelease(device, kReleaseBootLoader, wait) || !Reopen(device, kReleaseBootLoader)) {
      TraceUsb("firmware: the boot loader could not be opened");
      return false;
    }
  }

  // Write pass: a difference ends it, and the verify pass below then fails.
  WalkFirmwareImage(*image,
                    [&](const ImageDataRecord &data) { return WriteRecord(device, record, data); });
  const WalkResult verified = WalkFirmwareImage(*image, [&](const ImageDataRecord &data) {
    return ReadBackMatches(device, data.address, data.bytes());
  });
  if (verified != WalkResult::kComplete) {
    TraceUsb("firmware: the flash does not hold the image; the unit stays in its boot loader");
    return false;
  }

  const uint8_t finish[] = {usb::kFinishDownload};
  usb::SendCommand(device, finish);
  std::array<uint8_t, 8> finished{};
  usb::ReadReply(device, finished);
  const uint8_t start[] = {usb::kStartApplication};
  usb::SendCommand(device, start);
  device.Close();

  if (!WaitUntilBack(device, text, bootLoaderSeen, wait) ||
      !WaitForRelease(device, kReleaseApplication, wait) || !Reopen(device, kReleaseApplication)) {
    TraceUsb("firmware: the unit did not come back with its new firmware");
    return false;
  }
  return true;
}

}  // namespace qm207
