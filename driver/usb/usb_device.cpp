/*
 * Holds the back-end-independent parts of a unit: identity fields decoded from the stored device
 * descriptor, the cross-process lock, the firmware download sequence and the mapping of pipes to
 * the eight endpoint slots. Pipes pass through SlotForPipe in order, and the protocol layer later
 * finds them through CommandPipe, ReplyPipe and DataPipe.
 */
#include "usb/usb_device.h"

#include <chrono>
#include <thread>

#include "device/failure.h"
#include "usb/usb_identity.h"

namespace qm207 {

UsbDevice::UsbDevice() = default;
UsbDevice::~UsbDevice() = default;

bool UsbDevice::FindFreeUnit(uint16_t, uint16_t) {
  return true;
}

bool UsbDevice::FindUnitBySerial(uint16_t, uint16_t, std::string *, bool) {
  return true;
}

void UsbDevice::SetWantedIdentity(uint16_t, uint16_t) {}

std::string UsbDevice::ReadSerial(size_t) {
  throw NotSupportedException();
}

bool UsbDevice::OpenSecondHandle() {
  return false;
}

std::array<uint8_t, 36> UsbDevice::GetDeviceInfo() const {
  return {};
}

uint16_t UsbDevice::Vendor() const {
  // The standard device descriptor stores idVendor little-endian at offsets 8 and 9; idProduct and
  // bcdDevice follow at 10 and 12.
  return static_cast<uint16_t>(descriptor_[8] | descriptor_[9] << 8);
}
uint16_t UsbDevice::Product() const {
  return static_cast<uint16_t>(descriptor_[10] | descriptor_[11] << 8);
}
uint16_t UsbDevice::Release() const {
  return static_cast<uint16_t>(descriptor_[12] | descriptor_[13] << 8);
}

std::string UsbDevice::LockName() {
  return LockNameOfPath(DevicePath());
}

bool UsbDevice::TakeLock() {
  // Dropping any earlier lock first means a failed attempt leaves the device holding none.
  lock_.reset();
  const std::string name = LockName();
  if (name.empty()) return false;
  lock_ = platform::LockFile::TryAcquire(name);
  return lock_.has_value();
}

void UsbDevice::FreeEndpoints() {
  for (auto &slot : slots_) slot.reset();
}

void UsbDevice::SetDownloader(std::unique_ptr<FirmwareDownloader> downloader) {
  if (BackendKind() == Backend::kLibusb && state_ == kStateNoFx2Downloader)
    throw NotSupportedException();
  downloader_ = std::move(downloader);
}

bool UsbDevice::DownloadFirmware(std::span<const Fx2Record> records, uint16_t product) {
  if (!downloader_) throw NullArgumentException();
  if (!downloader_->Download(records)) return false;
  // After a successful download the handle is closed and WaitForUnit reopens the same unit number;
  // selecting configuration 0 then rebuilds the endpoints.
  Close();
  if (!WaitForUnit(product)) return false;
  return SelectConfiguration(0);
}

bool UsbDevice::WaitForUnit(uint16_t product) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitForUnitMs);
  // Read once before the loop, so every attempt reopens the number held on entry, whatever Close
  // and OpenUnitNumber do to the field.
  const uint16_t number = unit_number_;
  // With 20000 ms and 500 ms pauses, at most about 40 attempts fit; the do loop makes at least
  // one.
  do {
    Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitForUnitPauseMs));
    if (OpenUnitNumber(number) && PipeCount() != 0 && Product() == product) return true;
  } while (std::chrono::steady_clock::now() < end);
  Close();
  return false;
}

namespace {
BulkOrInterruptEndpoint *AsBulk(Endpoint *endpoint) {
  // Gives nullptr both for an empty slot and for an endpoint of another kind.
  return dynamic_cast<BulkOrInterruptEndpoint *>(endpoint);
}
}  // namespace

BulkOrInterruptEndpoint *UsbDevice::CommandPipe() const {
  return AsBulk(Slot(EndpointSlot::kBulkOut));
}
BulkOrInterruptEndpoint *UsbDevice::ReplyPipe() const {
  return AsBulk(Slot(EndpointSlot::kBulkIn1));
}
BulkOrInterruptEndpoint *UsbDevice::DataPipe() const {
  return AsBulk(Slot(EndpointSlot::kBulkIn2));
}
BulkOrInterruptEndpoint *UsbDevice::ExtraBulkPipe() const {
  return AsBulk(Slot(EndpointSlot::kExtraBulk));
}

void UsbDevice::AbortAndResetPipes() {
  const EndpointSlot order[] = {EndpointSlot::kBulkIn1, EndpointSlot::kBulkOut,
                                EndpointSlot::kExtraBulk};
  // Every present pipe is aborted before any is reset.
  for (EndpointSlot slot : order)
    if (Endpoint *endpoint = Slot(slot)) endpoint->AbortPipe(unit_number_);
  for (EndpointSlot slot : order)
    if (Endpoint *endpoint = Slot(slot)) endpoint->ResetPipe(unit_number_);
}

std::optional<EndpointSlot> SlotForPipe(const PipeInfo &pipe,
                                        const std::array<bool, kEndpointSlots> &taken,
                                        bool with_isochronous) {
  auto free = [&](EndpointSlot slot) { return !taken[static_cast<size_t>(slot)]; };
  switch (pipe.type) {
    case kPipeBulk:
      // A bulk IN pipe takes kBulkIn1, then kBulkIn2, then falls through to the OUT slots. For
      // example, pipes IN, IN, IN, OUT land in kBulkIn1, kBulkIn2, kBulkOut and kExtraBulk.
      if (pipe.IsIn()) {
        if (free(EndpointSlot::kBulkIn1)) return EndpointSlot::kBulkIn1;
        if (free(EndpointSlot::kBulkIn2)) return EndpointSlot::kBulkIn2;
      }
      if (free(EndpointSlot::kBulkOut)) return EndpointSlot::kBulkOut;
      if (free(EndpointSlot::kExtraBulk)) return EndpointSlot::kExtraBulk;
      return std::nullopt;
    case kPipeInterrupt:
      // Only one interrupt IN and one interrupt OUT pipe are kept; later ones get nullopt.
      if (pipe.IsIn()) {
        if (free(EndpointSlot::kInterruptIn)) return EndpointSlot::kInterruptIn;
        return std::nullopt;
      }
      if (free(EndpointSlot::kInterruptOut)) return EndpointSlot::kInterruptOut;
      return std::nullopt;
    case kPipeIsochronous:
      // Without with_isochronous, every isochronous pipe is refused.
      if (!with_isochronous) return std::nullopt;
      if (pipe.IsIn()) {
        if (free(EndpointSlot::kIsocIn)) return EndpointSlot::kIsocIn;
        return std::nullopt;
      }
      if (free(EndpointSlot::kIsocOut)) return EndpointSlot::kIsocOut;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace qm207
