// Endpoints: one object per pipe of an opened unit, made by the device when it selects its
// configuration (usb_device.h) and kept in the device's endpoint slots. The measurement
// protocol and the firmware download move bytes only through Transfer, and reset and abort
// pipes between commands.
//
// Transfers report failure only by moving fewer bytes than asked; callers compare counts.
// Each endpoint takes its own lock around reset and abort only; callers keep transfers on one
// pipe apart themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "device/failure.h"

namespace qm207 {

class KernelDriverHandle;

// Pipe types as the kernel driver's pipe records and USB endpoint descriptors number them.
enum PipeType : uint32_t { kPipeIsochronous = 1, kPipeBulk = 2, kPipeInterrupt = 3 };

// One pipe of the current interface.
struct PipeInfo {
  uint16_t max_packet = 0;
  uint8_t address = 0;  // top bit: IN
  uint8_t interval = 0;
  uint32_t type = 0;  // PipeType
  uint32_t handle = 0;
  uint32_t max_transfer = 0;
  uint32_t flags = 0;
  bool IsIn() const { return (address & 0x80) != 0; }
  uint8_t Number() const { return address & 0x7F; }
};

// Unit number that sends a reset or abort through the endpoint's own device handle instead of
// the numbered device path.
inline constexpr uint16_t kOwnHandle = 0xFFFF;
// Pipes with endpoint number 1 (command and reply) move at most this much per request.
inline constexpr size_t kEndpointOneChunk = 64;

// Raised by an isochronous read when the driver reports a packet longer than asked for.
inline constexpr FailureText kIsoLengthError{"iso Length Error"};

class Endpoint {
 public:
  virtual ~Endpoint() = default;
  // 1 = IN, 2 = OUT; 0 where the endpoint does not tell.
  virtual int Direction() const { return 0; }
  // Moves buffer.size() bytes in the pipe's direction (from the buffer for OUT, into it for
  // IN), in pieces the pipe allows; with one_transfer_only, one piece at most. A failed piece
  // ends the transfer, and so does one that moves nothing. Returns the bytes moved.
  // use_second_handle: the endpoint's second device handle where it has one.
  virtual size_t Transfer(std::span<uint8_t> buffer, bool one_transfer_only = false,
                          bool use_second_handle = false) = 0;
  // unit_number kOwnHandle: through this endpoint's own handle; any other number: through
  // that unit's device path where the back-end has one.
  virtual bool ResetPipe(uint16_t unit_number) = 0;
  virtual bool AbortPipe(uint16_t unit_number) = 0;
  virtual bool IsValid() const = 0;
  // Position of the pipe in the interface.
  virtual uint32_t PipeIndex() const = 0;
  virtual const PipeInfo &Pipe() const = 0;
};

class BulkOrInterruptEndpoint : public Endpoint {
 public:
  // Driver requests without a meaning in the measurement protocol; where a back-end has none
  // they answer 0 or false.
  virtual size_t TransferWithFlag(std::span<uint8_t>, float) { return 0; }
  virtual size_t TransferFlagZero(std::span<uint8_t>) { return 0; }
  virtual bool DriverRequest(uint32_t) { return false; }
  virtual bool DriverRequestPair(uint32_t) { return false; }
  virtual bool Extra(uint32_t) { return false; }
  // A second device handle for transfers that must not wait behind the first.
  virtual void SetSecondHandle(std::shared_ptr<KernelDriverHandle>) {}
};

// The record of an isochronous stream, sent to the driver as it is.
struct IsocStreamRecord {
  uint32_t pipe_index = 0;
  uint32_t bytes_per_packet = 0;
  uint32_t packets = 0;
  uint32_t word3 = 0;
  uint32_t word4 = 0;
};

class IsocEndpoint : public Endpoint {
 public:
  // Starts streaming (stops first when streaming); true when the driver started it.
  virtual bool StartStreaming(uint32_t bytes_per_packet, uint32_t packets, uint32_t word3,
                              uint32_t word4) = 0;
  virtual bool IsStreaming() const = 0;
  virtual bool StopStreaming() = 0;
  virtual uint32_t QueryValue() = 0;
  virtual IsocStreamRecord GetStreamRecord() const = 0;
  // Bytes one read asks of the driver: (bytes per packet + 12) x packets.
  virtual size_t BufferSize() const = 0;
  // Unit number whose device path resets and aborts go through.
  virtual void SetUnitNumber(int unit_number) = 0;
};

}  // namespace qm207
