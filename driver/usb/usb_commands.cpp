/*
 * Carries the fixed command and reply exchanges of the measurement protocol. SendCommand and
 * ReadReply are the two primitives, and the version check and the EEPROM read and write are
 * sequences of them. A reply is matched to its command only by order, so no other exchange may
 * interleave on these pipes.
 */
#include "usb/usb_commands.h"

#include <algorithm>
#include <vector>

#include "usb/usb_trace.h"

namespace qm207::usb {

bool SendCommand(UsbDevice &device, std::span<const uint8_t> command) {
  BulkOrInterruptEndpoint *pipe = device.CommandPipe();
  if (!pipe) return false;
  // Transfer takes a writable buffer for both directions.
  std::vector<uint8_t> bytes(command.begin(), command.end());
  // A short write counts as failure, and the caller gets no count of what did move.
  const size_t moved = pipe->Transfer(bytes);
  TraceUsb(moved == bytes.size() ? "command" : "command failed", command);
  return moved == bytes.size();
}

size_t ReadReply(UsbDevice &device, std::span<uint8_t> reply) {
  BulkOrInterruptEndpoint *pipe = device.ReplyPipe();
  if (!pipe) return 0;
  const size_t moved = pipe->Transfer(reply);
  // Only the bytes actually received are traced; the rest of reply keeps what it held.
  TraceUsb("reply " + std::to_string(moved) + "/" + std::to_string(reply.size()),
           reply.first(moved));
  return moved;
}

bool HasProtocolPipes(const UsbDevice &device) {
  return device.CommandPipe() && device.ReplyPipe() && device.DataPipe();
}

VersionCheck CheckFirmwareVersion(UsbDevice &device) {
  const uint8_t query[] = {kVersionQuery};
  if (!SendCommand(device, query)) return VersionCheck::kFailed;
  std::array<uint8_t, kVersionReplySize> reply{};
  // A reply shorter than 8 bytes gives kFailed, not kOther; only its first four bytes are
  // compared.
  if (ReadReply(device, reply) != reply.size()) return VersionCheck::kFailed;
  return std::equal(kExpectedFirmwareVersion.begin(), kExpectedFirmwareVersion.end(), reply.begin())
             ? VersionCheck::kCurrent
             : VersionCheck::kOther;
}

VornStatus ReadEepromImage(UsbDevice &device, EepromImage &image) {
  std::array<uint8_t, EepromImage::kSize> bytes{};
  VornStatus status = VORN_OK;
  for (size_t offset = 0; offset < bytes.size(); offset += kEepromBlockSize) {
    // The offset travels in one byte; for the 128-byte image the commands are C4 00 00 40 and C4
    // 40 00 40.
    const uint8_t command[] = {kEepromRead, static_cast<uint8_t>(offset), 0x00,
                               static_cast<uint8_t>(kEepromBlockSize)};
    if (!SendCommand(device, command) ||
        ReadReply(device, std::span(bytes).subspan(offset, kEepromBlockSize)) != kEepromBlockSize) {
      status = VORN_COMMS_FAILED;
      break;
    }
  }
  if (status == VORN_OK) {
    image.bytes = bytes;
    if (!image.ChecksumValid()) status = VORN_EEPROM_BAD;
  }
  // Reached on success and on failure alike, including after a read that stopped halfway.
  device.AbortAndResetPipes();
  return status;
}

VornStatus WriteEepromImage(UsbDevice &device, const EepromImage &image) {
  // A copy, so storing the checksum leaves the caller's image unchanged.
  EepromImage record = image;
  record.StoreChecksum();
  for (size_t offset = 0; offset < EepromImage::kSize; offset += kEepromWriteChunk) {
    // For 128 bytes the offsets are 0, 60 and 120 with counts 60, 60 and 8; each command is 3
    // header bytes plus the data.
    const size_t count = std::min(kEepromWriteChunk, EepromImage::kSize - offset);
    std::vector<uint8_t> command{kEepromWrite, static_cast<uint8_t>(offset),
                                 static_cast<uint8_t>(count)};
    command.insert(command.end(), record.bytes.begin() + static_cast<long>(offset),
                   record.bytes.begin() + static_cast<long>(offset + count));
    // Stops at the first failed chunk, after the earlier chunks were already sent.
    if (!SendCommand(device, command)) return VORN_COMMS_FAILED;
  }
  return VORN_OK;
}

}  // namespace qm207::usb
