// The abstract USB device: one QM207 unit reached through one of the two back-ends, the kernel
// driver (usb/vorn_usb_device.h) or libusb (usb/win_usb_device.h). It owns the endpoints of
// the selected configuration in eight slots, the cross-process lock of the unit, the device
// descriptor read at open, the unit number and the firmware downloader.
//
// Everything above this layer (the measurement protocol, the firmware download) sees only this
// class and the endpoints in its slots. Failures of the platform show as false results; the
// only exceptions raised here are KernalDriverException (driver version too old, status 9)
// and NotSupportedException (status 63).
//
// Threads: while a unit is found and opened, the device is used by the opening thread only.
// Afterwards the worker and the exported calls share the endpoints; the protocol layer keeps
// them apart. The device itself takes no lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/lock_file.h"
#include "usb/endpoint.h"

namespace qm207 {

// Endpoint slots of a device, in this order.
enum class EndpointSlot : int {
  kBulkOut = 0,
  kBulkIn1,       // command replies
  kBulkIn2,       // conversion packets
  kExtraBulk,     // a bulk pipe that found the slots above taken
  kInterruptOut,  // any interrupt pipe that is not IN
  kInterruptIn,
  kIsocIn,   // kernel driver only
  kIsocOut,  // kernel driver only
};
inline constexpr size_t kEndpointSlots = 8;

// One record of the FX2-type firmware download: length, address, record type, up to 16 bytes.
struct Fx2Record {
  uint8_t length = 0;
  uint16_t address = 0;
  uint8_t type = 0;
  std::array<uint8_t, 16> data{};
};

// The firmware downloader a device owns. The concrete downloaders live with the firmware
// download; the device only keeps one and runs it from DownloadFirmware.
class FirmwareDownloader {
 public:
  virtual ~FirmwareDownloader() = default;
  // Downloads the records up to the first of length 0; false when a request fails.
  virtual bool Download(std::span<const Fx2Record> records) = 0;
};

// The kernel driver's version record: three 16-bit words.
struct DriverVersionRecord {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;
};

class UsbDevice {
 public:
  enum class Backend : int { kKernelDriver = 1, kLibusb = 2 };
  // State word values with a meaning to this layer.
  static constexpr uint32_t kStateInSearch = 2;
  static constexpr uint32_t kStateNoFx2Downloader = 3;
  // Vendor request codes VendorTransfer accepts.
  static constexpr uint32_t kVendorWriteByte = 0x222014;
  static constexpr uint32_t kVendorWriteBlock = 0x22206D;
  // Longest wait of WaitForUnit, and the pause between its attempts.
  static constexpr int kWaitForUnitMs = 20000;
  static constexpr int kWaitForUnitPauseMs = 500;

  virtual ~UsbDevice();
  UsbDevice(const UsbDevice &) = delete;
  UsbDevice &operator=(const UsbDevice &) = delete;

  // ---- enumeration and identity ----
  // mode 0: units present but not openable (kernel driver) / open units (libusb);
  // mode 1: openable units / 1 when a unit number is free; other modes: present units /
  // open units plus 1 when a number is free.
  virtual int CountUnits(int mode) = 0;
  virtual uint16_t FirstUnitNumber() const = 0;
  virtual uint16_t UnitNumberEnd() const = 0;
  // Opens unit number n (closing first); false when the number is in use here, the unit is
  // held by another process or absent, or its descriptor cannot be read.
  virtual bool OpenUnitNumber(uint16_t n) = 0;
  // Releases the lock, removes the number from the opened list, closes the device handle.
  // Endpoints stay in their slots until the next SelectConfiguration or destruction, but move
  // nothing once the device is closed.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual Backend BackendKind() const = 0;
  // The device path of the current unit: "<driver dir>/vornpp-<n>" (kernel driver), or the
  // stored path when a libusb device carries it ("" when it is not present).
  virtual std::string DevicePath() = 0;
  // libusb: searches the devices for a free unit of this identity and stores its path;
  // kernel driver: true.
  virtual bool FindFreeUnit(uint16_t vendor, uint16_t product);
  // libusb: the serial search of the unit search (see win_usb_device.h); kernel driver: true.
  // text: in, the text to look for (empty: look for the device's own path); out, with adopt,
  // the device's previous path.
  virtual bool FindUnitBySerial(uint16_t vendor, uint16_t product, std::string *text, bool adopt);
  virtual void SetWantedIdentity(uint16_t vendor, uint16_t product);
  // The unit's USB serial string in upper case, at most 10 characters and length - 1 bytes.
  // Kernel driver: NotSupportedException.
  virtual std::string ReadSerial(size_t length);

  // ---- driver and configuration ----
  // Kernel driver: the driver's version; a first word 0 or a second word of 12 or less
  // closes the device and raises KernalDriverException. libusb: 1.0, unchecked.
  virtual DriverVersionRecord ReadDriverVersion() = 0;
  // The driver's version as it answers now, unchecked and leaving the device as it is;
  // nullopt when the request fails. libusb: 1.0.
  virtual std::optional<DriverVersionRecord> QueryDriverVersion() = 0;
  // Selects configuration index (not above bNumConfigurations) and builds the endpoints.
  virtual bool SelectConfiguration(uint8_t index) = 0;
  virtual uint32_t PipeCount() = 0;
  // Pipe count of unit number n - 1, opened on its own for the question; 0 when it cannot be.
  virtual uint32_t PipeCountOfUnit(uint16_t n) = 0;
  // Kernel driver: a second device handle for the bulk OUT and first bulk IN endpoints.
  virtual bool OpenSecondHandle();
  // The 36-byte device information record (zeroed on libusb).
  virtual std::array<uint8_t, 36> GetDeviceInfo() const;
  // Vendor request 0xA0 (host to unit). kVendorWriteByte writes one byte, 1 when flag is
  // false, 0 when true; kVendorWriteBlock writes buffer at address value. Any other code
  // raises NotSupportedException. True when the whole length moved.
  virtual bool VendorTransfer(uint32_t code, uint16_t value, std::span<const uint8_t> buffer,
                              bool flag) = 0;

  // ---- firmware ----
  // Gives the device its downloader (libusb: refused with NotSupportedException while the
  // state word is kStateNoFx2Downloader).
  void SetDownloader(std::unique_ptr<FirmwareDownloader> downloader);
  FirmwareDownloader *Downloader() const { return downloader_.get(); }
  // Runs the downloader, closes, waits for the unit to come back as product, selects
  // configuration 0.
  bool DownloadFirmware(std::span<const Fx2Record> records, uint16_t product);
  // Up to kWaitForUnitMs: close, pause, reopen the same unit number, until it opens with
  // pipes and the wanted product. Closed again when the time runs out.
  bool WaitForUnit(uint16_t product);

  // ---- endpoints ----
  Endpoint *Slot(EndpointSlot slot) const { return slots_[static_cast<size_t>(slot)].get(); }
  // The three pipes of the measurement protocol; nullptr when the slot is empty or not a bulk
  // or interrupt endpoint.
  BulkOrInterruptEndpoint *CommandPipe() const;  // bulk OUT
  BulkOrInterruptEndpoint *ReplyPipe() const;    // first bulk IN
  BulkOrInterruptEndpoint *DataPipe() const;     // second bulk IN
  BulkOrInterruptEndpoint *ExtraBulkPipe() const;
  // Aborts, then resets, the first bulk IN, the bulk OUT and the extra bulk endpoint (each
  // when present, in this order), passing the device's unit number.
  void AbortAndResetPipes();

  // ---- fields ----
  const std::array<uint8_t, 18> &Descriptor() const { return descriptor_; }
  uint16_t Vendor() const;
  uint16_t Product() const;
  uint16_t Release() const;  // bcdDevice
  uint8_t NumConfigurations() const { return descriptor_[17]; }
  uint16_t UnitNumber() const { return unit_number_; }
  void SetUnitNumber(uint16_t number) { unit_number_ = number; }
  uint32_t State() const { return state_; }
  void SetState(uint32_t state) { state_ = state; }
  // 1.1, 2.0 (a pipe of 512 bytes) or 3.0 (libusb: 1024 bytes).
  float Speed() const { return speed_; }
  const std::string &SerialText() const { return serial_; }
  void SetSerialText(std::string serial) { serial_ = std::move(serial); }
  // The name of the unit's lock, from its device path; empty when it has none.
  std::string LockName();

 protected:
  UsbDevice();
  // Takes the cross-process lock of the current device path; false when held elsewhere.
  bool TakeLock();
  void ReleaseLock() { lock_.reset(); }
  void FreeEndpoints();
  // Puts each pipe, in order, into its slot (the slot rules of the device class); pipes
  // that find no free slot are dropped. make builds the endpoint of a pipe (nullptr: skip).
  template <typename Make>
  void AssignSlots(std::span<const PipeInfo> pipes, bool with_isochronous, Make make);

  std::array<std::unique_ptr<Endpoint>, kEndpointSlots> slots_;
  std::optional<platform::LockFile> lock_;
  uint32_t state_ = 0;
  std::array<uint8_t, 18> descriptor_{};
  std::array<uint8_t, 36> device_info_{};
  uint16_t unit_number_ = 0;
  float speed_ = 1.1f;
  std::unique_ptr<FirmwareDownloader> downloader_;
  std::string serial_ = "No Serial";
};

// Which slot a pipe goes to given the slots already taken; nullopt when none is free.
std::optional<EndpointSlot> SlotForPipe(const PipeInfo &pipe,
                                        const std::array<bool, kEndpointSlots> &taken,
                                        bool with_isochronous);

template <typename Make>
void UsbDevice::AssignSlots(std::span<const PipeInfo> pipes, bool with_isochronous, Make make) {
  std::array<bool, kEndpointSlots> taken{};
  for (size_t i = 0; i < kEndpointSlots; ++i) taken[i] = slots_[i] != nullptr;
  for (size_t index = 0; index < pipes.size(); ++index) {
    const auto slot = SlotForPipe(pipes[index], taken, with_isochronous);
    if (!slot) continue;
    std::unique_ptr<Endpoint> endpoint = make(pipes[index], static_cast<uint32_t>(index));
    if (!endpoint) continue;
    slots_[static_cast<size_t>(*slot)] = std::move(endpoint);
    taken[static_cast<size_t>(*slot)] = true;
  }
}

}  // namespace qm207
