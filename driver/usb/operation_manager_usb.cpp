/*
 * Drives a USB-attached unit. A worker loop reads fixed-size conversion packets from the data
 * pipe, while commands, EEPROM access and network settings go over the command and reply pipes
 * under the base class's command lock. Each operation opens one DeadlineScope of a reply limit,
 * which every exchange inside it shares. Commands and stops reach a worker blocked in its read by
 * aborting the data pipe, and the worker takes the resulting short read as expected rather than as
 * lost contact.
 */
#include "usb/operation_manager_usb.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "device/conversion_packet.h"
#include "platform/deadline_scope.h"
#include "usb/ip_details.h"
#include "usb/kernel_driver_handle.h"
#include "usb/usb_commands.h"

namespace qm207 {
namespace {

// An idle worker looks again after this long (or at once when woken).
constexpr std::chrono::milliseconds kIdlePoll{50};
// The Ethernet settings reply is read as four address bytes, two port bytes and the enabled flag
// byte.
constexpr size_t kSettingsReplySize = 7;

// One deadline for all the exchanges of one operation (a command's abort, reset and send; the
// end of the worker; an EEPROM read): a driver that stopped answering costs the operation one
// request's limit, not one per request.
std::chrono::milliseconds OperationLimit() {
  return KernelDriverHandle::ReplyLimit();
}

}  // namespace

OperationManagerUsb::OperationManagerUsb() {
  SetName(kUsbManagerName);
}

OperationManagerUsb::~OperationManagerUsb() {
  Stop();
  // Stop runs first so the worker is out of Run before device_ is reset; the deadline bounds any
  // requests made while the unit closes.
  const platform::DeadlineScope deadline(OperationLimit());
  device_.reset();  // closes the unit and releases its lock
}

void OperationManagerUsb::AbortDataPipe() {
  if (!device_) return;
  if (BulkOrInterruptEndpoint *data = device_->DataPipe()) data->AbortPipe(device_->UnitNumber());
}

void OperationManagerUsb::InterruptWorker() {
  if (!device_) return;
  device_->AbortAndResetPipes();
  // Not in the reset set above: the worker may be waiting there for a packet.
  AbortDataPipe();
}

void OperationManagerUsb::StopTransport() {
  const platform::DeadlineScope deadline(OperationLimit());
  AbortDataPipe();
}

std::chrono::milliseconds OperationManagerUsb::CommandIdleWait() const {
  // Within the command's own deadline (SetParameter).
  return std::min(OperationManager::CommandIdleWait(),
                  platform::ScopeTimeLeft().value_or(OperationManager::CommandIdleWait()));
}

int OperationManagerUsb::Run() {
  SetState(ManagerState::kStarted);
  std::array<uint8_t, kConversionPacketSize> packet{};
  while (KeepRunning() && GetStatus() != VORN_COMMS_FAILED) {
    if (!IsConverting()) {
      SetState(ManagerState::kIdle);
      WaitIdlePass(kIdlePoll);
      continue;
    }
    if (GetStatus() != VORN_OK) continue;  // the next pass ends the loop
    SetState(ManagerState::kReading);
    packet.fill(0);
    BulkOrInterruptEndpoint *data = device_ ? device_->DataPipe() : nullptr;
    const size_t moved = data ? data->Transfer(packet) : 0;
    // A short read is expected when a command or a stop aborted the pipe.
    const bool good = moved == packet.size() || IsCommandPending() || !KeepRunning();
    if (!good) {
      MarkContactLost();
      continue;
    }
    std::optional<ConversionPacket> decoded;
    // Only a full packet is decoded; a short read caused by a command or stop still finishes the
    // pass, without a sample.
    if (moved == packet.size()) decoded = DecodeConversionPacket(packet);
    if (decoded) {
      FinishReadingPass(decoded->channel, decoded->words);
    } else {
      FinishReadingPass();
    }
  }
  // After the loop the unit gets the conversion command with value 0 under the command lock, then
  // its pipes are aborted and reset, all within one operation limit.
  if (device_) {
    const platform::DeadlineScope deadline(OperationLimit());
    {
      std::lock_guard command(CommandLock());
      const uint8_t stop[] = {usb::kConversionCommand, 0x00};
      usb::SendCommand(*device_, stop);
    }
    device_->AbortAndResetPipes();
  }
  SetState(ManagerState::kStopped);
  return 1;
}

VornStatus OperationManagerUsb::SetParameter(int kind, std::uint8_t value) {
  // Any other kind is ignored and returns 0 without touching the unit.
  if (kind != kParameterMains && kind != kParameterConversion) return VORN_OK;
  const platform::DeadlineScope deadline(OperationLimit());
  SendCommandBetweenSamples(kind, value, [&] {
    if (!device_) return false;
    std::lock_guard command(CommandLock());
    const uint8_t bytes[] = {kind == kParameterMains ? usb::kMainsCommand : usb::kConversionCommand,
                             value, 0, 0};
    if (!usb::SendCommand(*device_, bytes)) return false;
    // Only the mains command is answered, and its one-byte reply must arrive in full for the
    // exchange to count as done.
    if (kind != kParameterMains) return true;
    std::array<uint8_t, 1> reply{};
    return usb::ReadReply(*device_, reply) == reply.size();
  });
  return VORN_OK;
}

VornStatus OperationManagerUsb::GetDriverVersion(std::uint16_t &major, std::uint16_t &minor) {
  if (!device_) return VORN_COMMS_FAILED;
  const platform::DeadlineScope deadline(OperationLimit());
  // On an open unit a failed request is a failed exchange: the unit stays as it is.
  const std::optional<DriverVersionRecord> version = device_->QueryDriverVersion();
  if (!version) return VORN_COMMS_FAILED;
  major = version->major;
  minor = version->minor;
  return VORN_OK;
}

void OperationManagerUsb::GetHardwareVersion(float &version) {
  version = 1.1f;
}

VornStatus OperationManagerUsb::ReadEepromLocked(EepromImage &image) {
  if (!device_) return VORN_COMMS_FAILED;
  return usb::ReadEepromImage(*device_, image);
}

VornStatus OperationManagerUsb::ReadEeprom(EepromImage &image, bool &success) {
  const platform::DeadlineScope deadline(OperationLimit());
  std::lock_guard command(CommandLock());
  const VornStatus status = ReadEepromLocked(image);
  success = status == VORN_OK;
  return status;
}

VornStatus OperationManagerUsb::WriteEeprom(const EepromImage &image) {
  const platform::DeadlineScope deadline(OperationLimit());
  std::lock_guard command(CommandLock());
  if (!device_) return VORN_COMMS_FAILED;
  if (const VornStatus written = usb::WriteEepromImage(*device_, image); written != VORN_OK)
    return written;
  // The read-back goes into a discarded scratch image; its status becomes the result of the write.
  EepromImage scratch;
  return ReadEepromLocked(scratch);
}

VornStatus OperationManagerUsb::AttachTransport(std::unique_ptr<UsbDevice> &&device,
                                                std::int16_t &handle) {
  if (!device) return VORN_NULL_ARGUMENT;
  device_ = std::move(device);
  // Unit 0 gets handle 1: the handle is the unit number plus one.
  handle = static_cast<std::int16_t>(device_->UnitNumber() + 1);
  return VORN_OK;
}

VornStatus OperationManagerUsb::SetIpDetails(const std::int16_t *enabled, const char *address,
                                             std::uint16_t length, const std::uint16_t *port) {
  if (!enabled || !address || !port) return VORN_NULL_ARGUMENT;
  const auto fields = usb::ParseUnitAddress(address, length);
  if (!fields) return kIpAddressRefused;
  if (*port == 23) return kIpPortRefused;
  // The settings command carries the enable byte (0x00 enabled, 0xFF disabled), the four address
  // bytes, then the port low byte first: 8080 (0x1F90) goes as 0x90, 0x1F.
  const std::array<uint8_t, 8> settings{usb::kEthernetSettingsWrite,
                                        static_cast<uint8_t>(*enabled ? 0x00 : 0xFF),
                                        (*fields)[0],
                                        (*fields)[1],
                                        (*fields)[2],
                                        (*fields)[3],
                                        static_cast<uint8_t>(*port),
                                        static_cast<uint8_t>(*port >> 8)};
  const platform::DeadlineScope deadline(OperationLimit());
  std::lock_guard command(CommandLock());
  if (!device_ || !usb::SendCommand(*device_, settings)) return VORN_COMMS_FAILED;
  // A second command switches the interface to match the flag. If it fails after the settings went
  // out, the settings stay written but the result is still 7.
  const uint8_t onOff[] = {*enabled ? usb::kEthernetEnable : usb::kEthernetDisable};
  if (!usb::SendCommand(*device_, onOff)) return VORN_COMMS_FAILED;
  return VORN_OK;
}

VornStatus OperationManagerUsb::GetIpDetails(std::int16_t *enabled, char *address,
                                             std::uint16_t *length, std::uint16_t *port) {
  if (!length) return VORN_NULL_ARGUMENT;
  std::array<uint8_t, kSettingsReplySize> reply{};
  {
    const platform::DeadlineScope deadline(OperationLimit());
    std::lock_guard command(CommandLock());
    const uint8_t query[] = {usb::kEthernetSettingsRead};
    if (!device_ || !usb::SendCommand(*device_, query) ||
        usb::ReadReply(*device_, reply) != reply.size()) {
      return VORN_COMMS_FAILED;
    }
  }
  char text[16];
  // Four values of at most 255 and three dots make at most 15 characters, so text always holds the
  // result with its NUL.
  const int size =
      std::snprintf(text, sizeof text, "%d.%d.%d.%d", reply[0], reply[1], reply[2], reply[3]);
  const std::uint16_t room = *length;
  *length = static_cast<std::uint16_t>(size + 1);
  if (address) {
    if (room > 0) {
      const size_t copied = std::min<size_t>(static_cast<size_t>(size), room - 1u);
      std::memcpy(address, text, copied);
      address[copied] = '\0';
    }
    if (port) *port = static_cast<std::uint16_t>(reply[4] << 8 | reply[5]);
  }
  // A flag byte of 0 reads as enabled, matching the 0x00 that SetIpDetails writes for an enabled
  // interface.
  if (enabled) *enabled = reply[6] == 0 ? 1 : 0;
  return VORN_OK;
}

}  // namespace qm207
