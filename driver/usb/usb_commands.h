// The command exchanges of the USB measurement protocol, on an opened device: commands go to
// the command pipe (bulk OUT), replies come from the reply pipe (first bulk IN).
//
// These do not lock: before a unit is attached to its manager only the opening thread uses
// it; afterwards the manager holds its command lock around each exchange.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "UsbQm207.h"
#include "device/eeprom_image.h"
#include "usb/usb_device.h"

namespace qm207::usb {

// Opcodes of the application firmware.
inline constexpr uint8_t kVersionQuery = 0x01;
inline constexpr uint8_t kConversionCommand = 0xC0;
inline constexpr uint8_t kMainsCommand = 0xC1;
inline constexpr uint8_t kEepromWrite = 0xC3;
inline constexpr uint8_t kEepromRead = 0xC4;
inline constexpr uint8_t kEthernetSettingsWrite = 0xC5;
inline constexpr uint8_t kEthernetSettingsRead = 0xC6;
inline constexpr uint8_t kEthernetEnable = 0xC7;
inline constexpr uint8_t kEthernetDisable = 0xC8;
// Opcodes of the boot loader (and 0x1F, sent to the application to restart into it).
inline constexpr uint8_t kRestartIntoBootLoader = 0x1F;
inline constexpr uint8_t kFlashWrite = 0x0B;
inline constexpr uint8_t kFlashRead = 0x2B;
inline constexpr uint8_t kFinishDownload = 0x2D;
inline constexpr uint8_t kStartApplication = 0x2C;

inline constexpr std::array<uint8_t, 4> kExpectedFirmwareVersion{0x01, 0x01, 0x00, 0x00};
inline constexpr size_t kVersionReplySize = 8;
inline constexpr size_t kEepromBlockSize = 64;
inline constexpr size_t kEepromWriteChunk = 60;
inline constexpr size_t kFlashReadSize = 64;

// Writes the whole command to the command pipe; true when every byte moved.
bool SendCommand(UsbDevice &device, std::span<const uint8_t> command);
// Reads up to reply.size() bytes from the reply pipe; returns the bytes moved.
size_t ReadReply(UsbDevice &device, std::span<uint8_t> reply);
// Whether the command, reply and data pipes all exist.
bool HasProtocolPipes(const UsbDevice &device);

enum class VersionCheck { kCurrent, kOther, kFailed };
// 0x01 and its 8-byte reply, compared with 01 01 00 00.
VersionCheck CheckFirmwareVersion(UsbDevice &device);

// The two 64-byte halves with 0xC4, then the checksum: 0, 7 (a short transfer) or 10 (the
// checksum fails). The pipes are aborted and reset afterwards in every case. On 7 the image
// holds nothing read.
VornStatus ReadEepromImage(UsbDevice &device, EepromImage &image);
// Three 0xC3 writes (60, 60 and 8 bytes) of the image with its checksum stored; 0 or 7.
VornStatus WriteEepromImage(UsbDevice &device, const EepromImage &image);

}  // namespace qm207::usb
