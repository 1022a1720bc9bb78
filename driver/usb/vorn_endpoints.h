// Endpoints of the kernel-driver back-end: bulk or interrupt pipes and isochronous pipes,
// each a pipe of the interface information, driven by control requests on the device file.
#pragma once

#include <memory>
#include <mutex>

#include "usb/endpoint.h"
#include "usb/kernel_driver_handle.h"

namespace qm207 {

class VornBulkOrInterruptEndpoint : public BulkOrInterruptEndpoint {
 public:
  VornBulkOrInterruptEndpoint(std::shared_ptr<KernelDriverHandle> handle, const PipeInfo &pipe,
                              uint32_t pipe_index);

  int Direction() const override { return pipe_.IsIn() ? 1 : 2; }
  // Pieces of 64 bytes on endpoint number 1, else of the largest multiple of the packet size
  // within the pipe's transfer limit (request 0x22204E each).
  size_t Transfer(std::span<uint8_t> buffer, bool one_transfer_only = false,
                  bool use_second_handle = false) override;
  size_t TransferWithFlag(std::span<uint8_t> buffer, float argument) override;
  size_t TransferFlagZero(std::span<uint8_t> buffer) override;
  bool DriverRequest(uint32_t argument) override;
  bool DriverRequestPair(uint32_t argument) override;
  bool Extra(uint32_t argument) override;
  void SetSecondHandle(std::shared_ptr<KernelDriverHandle> handle) override;
  bool ResetPipe(uint16_t unit_number) override;
  bool AbortPipe(uint16_t unit_number) override;
  bool IsValid() const override { return valid_; }
  uint32_t PipeIndex() const override { return pipe_index_; }
  const PipeInfo &Pipe() const override { return pipe_; }
  // Bytes one request of a pipe other than number 1 moves at most.
  size_t PieceSize() const;
  // The flag word of the transfer record: set by TransferWithFlag (1 for the argument 2.0,
  // else 0) and TransferFlagZero (0), sent unchanged by Transfer.
  uint32_t TransferFlagWord() const { return transfer_flag_; }

 private:
  bool PipeControl(uint32_t code, uint16_t unit_number);
  // IN pipes read what the driver carries back; OUT pipes send the buffer.
  KernelDriverHandle::Output OutputUse() const;
  // One request 0x222092 with the current flag word.
  size_t FlagTransfer(std::span<uint8_t> buffer);

  std::shared_ptr<KernelDriverHandle> handle_;
  PipeInfo pipe_;
  uint32_t pipe_index_;
  uint32_t transfer_flag_ = 0;
  std::mutex lock_;
  bool valid_ = false;
  std::shared_ptr<KernelDriverHandle> second_handle_;
};

class VornIsocEndpoint : public IsocEndpoint {
 public:
  // Size of the descriptor the driver puts after the packets' data, per packet.
  static constexpr size_t kPacketDescriptorSize = 12;

  VornIsocEndpoint(std::shared_ptr<KernelDriverHandle> handle, const PipeInfo &pipe,
                   uint32_t pipe_index);
  ~VornIsocEndpoint() override;

  int Direction() const override { return pipe_.IsIn() ? 1 : 2; }
  // Streaming read: starts streaming (100 bytes per packet, 400 packets) when not streaming;
  // copies whole packets into buffer. Throws kIsoLengthError for a packet longer than the
  // bytes per packet.
  size_t Transfer(std::span<uint8_t> buffer, bool one_transfer_only = false,
                  bool use_second_handle = false) override;
  bool ResetPipe(uint16_t unit_number) override;
  bool AbortPipe(uint16_t unit_number) override;
  bool IsValid() const override { return valid_; }
  uint32_t PipeIndex() const override { return pipe_index_; }
  const PipeInfo &Pipe() const override { return pipe_; }

  bool StartStreaming(uint32_t bytes_per_packet, uint32_t packets, uint32_t word3,
                      uint32_t word4) override;
  bool IsStreaming() const override { return streaming_; }
  bool StopStreaming() override;
  uint32_t QueryValue() override;
  IsocStreamRecord GetStreamRecord() const override { return record_; }
  size_t BufferSize() const override;
  void SetUnitNumber(int unit_number) override { unit_number_ = unit_number; }

 private:
  bool StreamRequest(uint32_t code);

  std::shared_ptr<KernelDriverHandle> handle_;
  PipeInfo pipe_;
  uint32_t pipe_index_;
  bool streaming_ = false;
  IsocStreamRecord record_;
  int unit_number_ = -1;
  std::mutex lock_;
  bool valid_ = false;
};

}  // namespace qm207
