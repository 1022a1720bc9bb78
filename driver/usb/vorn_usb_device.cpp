/*
 * Implements the kernel-driver back-end, where each unit number maps to a device file.
 * OpenUnitNumber takes the unit's lock, opens the file, reads the 18-byte device descriptor and
 * lists the number in the shared kernel-driver unit list; Close undoes all of this.
 * SelectConfiguration selects a configuration by control request, reads the pipe records of the
 * interface information and builds one endpoint per pipe, all sharing the device's handle.
 * OpenSecondHandle must follow SelectConfiguration, because it hands a second open of the same
 * file to endpoints that are already in their slots.
 */
#include "usb/vorn_usb_device.h"

#include <chrono>
#include <thread>
#include <vector>

#include "device/failure.h"
#include "usb/kernel_driver_protocol.h"
#include "usb/opened_unit_list.h"
#include "usb/usb_trace.h"
#include "usb/vorn_endpoints.h"

namespace qm207 {

namespace kd = kernel_driver;

namespace {

// Layout of the interface information answer: a little-endian pipe count at byte 12, then 20-byte
// pipe records from byte 16. So 356 bytes hold at most (356 - 16) / 20 = 17 records.
constexpr size_t kInterfaceInfoSize = 356;
constexpr size_t kPipeCountAt = 12;
constexpr size_t kPipeRecordsAt = 16;
constexpr size_t kPipeRecordSize = 20;
// The driver needs a moment after a device file is closed before it can be opened again.
constexpr auto kCloseSettle = std::chrono::milliseconds(50);

// Reads four bytes as a little-endian 32-bit value; for example, 01 02 00 00 gives 0x201.
uint32_t U32(const uint8_t *at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

}  // namespace

VornUsbDevice::VornUsbDevice() = default;

VornUsbDevice::~VornUsbDevice() {
  Close();
  FreeEndpoints();
}

std::string VornUsbDevice::DevicePath() {
  return KernelDriverHandle::DeviceFilePath(unit_number_);
}

int VornUsbDevice::CountUnits(int mode) {
  int present = 0;
  // Counts the units whose device file opens at all, whether or not another holder has them.
  for (int n = kFirstUnit; n < kUnitEnd; ++n) {
    KernelDriverHandle probe;
    if (probe.Open(KernelDriverHandle::DeviceFilePath(n))) ++present;
  }
  // Modes 0 and 1 also try a full OpenUnitNumber on each number; any other mode returns the count
  // of files present. The first of those opens closes whatever unit this device held, and
  // afterwards only unit_number_ is restored, not the handle.
  if (mode != 0 && mode != 1) return present;
  int openable = 0;
  const uint16_t kept_number = unit_number_;
  for (uint16_t n = kFirstUnit; n < kUnitEnd; ++n) {
    if (OpenUnitNumber(n)) ++openable;
    Close();
  }
  unit_number_ = kept_number;
  // Mode 0 gives the units present but not openable (3 present and 1 openable gives 2); mode 1
  // gives the openable count.
  return mode == 0 ? present - openable : openable;
}

bool VornUsbDevice::OpenUnitNumber(uint16_t n) {
  if (IsOpen()) Close();
  // A number this process already holds is refused before the lock is touched.
  if (KernelDriverUnitList().Contains(n)) return false;
  unit_number_ = n;
  // No device file, no unit: the lock file of an absent unit is not even made.
  if (!platform::SocketFileExists(DevicePath())) return false;
  // The lock is taken before the file is opened, and every later failure releases it, so a failed
  // open leaves nothing held.
  if (!TakeLock()) {
    TraceUsb(DevicePath() + " is held by another holder");
    return false;
  }
  auto handle = std::make_shared<KernelDriverHandle>();
  uint32_t returned = 0;
  std::array<uint8_t, 18> descriptor{};
  // The open counts only if the driver returns the whole 18-byte descriptor and the number joins
  // the unit list; adding it last keeps the list entry tied to a held handle.
  if (!handle->Open(DevicePath()) ||
      !handle->Control(kd::kGetDeviceDescriptor, {}, descriptor, &returned) ||
      returned != descriptor.size() || !KernelDriverUnitList().Add(n)) {
    handle->Close();
    ReleaseLock();
    return false;
  }
  descriptor_ = descriptor;
  handle_ = std::move(handle);
  return true;
}

void VornUsbDevice::Close() {
  // Runs even when no handle is open, so Close on a closed device only releases the lock.
  ReleaseLock();
  if (!handle_) return;
  // The number is listed exactly while this device holds an open handle on it, so closing
  // never drops the entry of another device that holds the same number.
  KernelDriverUnitList().Remove(unit_number_);
  handle_->Close();
  handle_.reset();
  if (second_handle_) {
    second_handle_->Close();
    second_handle_.reset();
  }
  // The pause runs only when a handle was actually closed.
  std::this_thread::sleep_for(kCloseSettle);
}

bool VornUsbDevice::IsOpen() const {
  return handle_ && handle_->IsOpen();
}

std::string VornUsbDevice::ReadSerial(size_t) {
  throw NotSupportedException();
}

std::optional<DriverVersionRecord> VornUsbDevice::QueryDriverVersion() {
  std::array<uint8_t, 6> out{};
  uint32_t returned = 0;
  if (!handle_ || !handle_->Control(kd::kGetDriverVersion, {}, out, &returned) || returned < 6)
    return std::nullopt;
  // The six bytes are three little-endian 16-bit words, taken in the record's field order.
  return DriverVersionRecord{static_cast<uint16_t>(out[0] | out[1] << 8),
                             static_cast<uint16_t>(out[2] | out[3] << 8),
                             static_cast<uint16_t>(out[4] | out[5] << 8)};
}

DriverVersionRecord VornUsbDevice::ReadDriverVersion() {
  // At open: a driver that does not answer counts as one too old.
  const DriverVersionRecord version = QueryDriverVersion().value_or(DriverVersionRecord{});
  // Major 0 is refused whatever the minor; otherwise the minor must exceed 12, so 1.12 is refused
  // and 1.13 accepted. The device is closed before the throw.
  if (version.major == 0 || version.minor <= kOldestRefusedMinor) {
    TraceUsb("driver version " + std::to_string(version.major) + "." +
             std::to_string(version.minor) + " refused");
    Close();
    throw KernalDriverException();
  }
  return version;
}

std::optional<std::vector<PipeInfo>> VornUsbDevice::ReadPipes() {
  if (!handle_) return std::nullopt;
  std::array<uint8_t, kInterfaceInfoSize> info{};
  uint32_t returned = 0;
  // Fewer than 16 bytes cannot hold the count; bytes past what the driver returned stay zero from
  // the initializer.
  if (!handle_->Control(kd::kGetInterfaceInfo, {}, info, &returned) || returned < kPipeRecordsAt)
    return std::nullopt;
  // The reported count is capped at 17 records, so the loop never reads past info.
  const size_t count = std::min<size_t>(U32(&info[kPipeCountAt]),
                                        (kInterfaceInfoSize - kPipeRecordsAt) / kPipeRecordSize);
  std::vector<PipeInfo> pipes;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *at = &info[kPipeRecordsAt + kPipeRecordSize * i];
    PipeInfo pipe;
    pipe.max_packet = static_cast<uint16_t>(at[0] | at[1] << 8);
    pipe.address = at[2];
    pipe.interval = at[3];
    pipe.type = U32(at + 4);
    pipe.handle = U32(at + 8);
    pipe.max_transfer = U32(at + 12);
    pipe.flags = U32(at + 16);
    pipes.push_back(pipe);
  }
  device_info_[0] = 36;
  return pipes;
}

bool VornUsbDevice::SelectConfiguration(uint8_t index) {
  if (!IsOpen() || index > NumConfigurations()) return false;
  const uint8_t input[2] = {index, 0};
  if (!handle_->Control(kd::kSelectConfiguration, input, {})) return false;
  // The pipes are read before the old endpoints are freed, so a failed read leaves the previous
  // endpoints in place.
  const auto pipes = ReadPipes();
  if (!pipes) return false;
  FreeEndpoints();
  AssignSlots(*pipes, true,
              [this](const PipeInfo &pipe, uint32_t index) -> std::unique_ptr<Endpoint> {
                // Isochronous pipes get an endpoint that knows the unit number; every other pipe
                // type gets a bulk/interrupt endpoint, and all of them share handle_.
                if (pipe.type == kPipeIsochronous) {
                  auto endpoint = std::make_unique<VornIsocEndpoint>(handle_, pipe, index);
                  endpoint->SetUnitNumber(unit_number_);
                  return endpoint;
                }
                return std::make_unique<VornBulkOrInterruptEndpoint>(handle_, pipe, index);
              });
  for (auto &slot : slots_)
    if (slot) slot->ResetPipe(kOwnHandle);
  for (const PipeInfo &pipe : *pipes)
    if (pipe.max_packet == 512) speed_ = 2.0f;
  return true;
}

uint32_t VornUsbDevice::PipeCount() {
  const auto pipes = ReadPipes();
  return pipes ? static_cast<uint32_t>(pipes->size()) : 0;
}

uint32_t VornUsbDevice::PipeCountOfUnit(uint16_t n) {
  // n is one-based: n = 1 opens unit 0 on a temporary device, which its destructor closes, while n
  // = 0 gives no pipes.
  if (n == 0) return 0;
  VornUsbDevice other;
  if (!other.OpenUnitNumber(static_cast<uint16_t>(n - 1))) return 0;
  return other.PipeCount();
}

bool VornUsbDevice::OpenSecondHandle() {
  if (!IsOpen()) return false;
  auto second = std::make_shared<KernelDriverHandle>();
  if (!second->Open(DevicePath())) return false;
  second_handle_ = second;
  // Only the bulk-out and first bulk-in slots get the second handle, and only if they hold
  // bulk/interrupt endpoints; slots that are still empty are skipped. Close shuts this handle
  // together with the first.
  for (EndpointSlot slot : {EndpointSlot::kBulkOut, EndpointSlot::kBulkIn1})
    if (auto *endpoint = dynamic_cast<BulkOrInterruptEndpoint *>(Slot(slot)))
      endpoint->SetSecondHandle(second_handle_);
  return true;
}

bool VornUsbDevice::VendorTransfer(uint32_t code, uint16_t value, std::span<const uint8_t> buffer,
                                   bool flag) {
  // Codes other than the two writes throw even when the device is closed.
  if (code != kVendorWriteByte && code != kVendorWriteBlock) throw NotSupportedException();
  if (!handle_) return false;
  if (code == kVendorWriteByte) {
    // The last input byte is 0 when flag is set and 1 otherwise; value goes in little-endian at
    // bytes 2 and 3.
    const uint8_t input[10] = {
        0xA0, 0, static_cast<uint8_t>(value),       static_cast<uint8_t>(value >> 8), 0, 0, 1,
        0,    0, static_cast<uint8_t>(flag ? 0 : 1)};
    return handle_->Control(code, input, {});
  }
  const uint8_t input[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  std::vector<uint8_t> data(buffer.begin(), buffer.end());
  uint32_t returned = 0;
  // The block write succeeds only when the driver reports every byte as sent.
  return handle_->Control(code, input, data, &returned, KernelDriverHandle::Output::kSentToUnit) &&
         returned == data.size();
}

}  // namespace qm207
