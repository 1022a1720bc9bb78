// The bulk or interrupt endpoint of the libusb back-end.
#pragma once

#include <memory>
#include <mutex>

#include "usb/endpoint.h"
#include "usb/win_usb_handle.h"

namespace qm207 {

class WinUsbBulkOrInterruptEndpoint : public BulkOrInterruptEndpoint {
 public:
  static constexpr size_t kPieceSize = 32768;

  WinUsbBulkOrInterruptEndpoint(std::shared_ptr<WinUsbHandle> handle, const PipeInfo &pipe,
                                uint32_t pipe_index);

  // Pieces of 64 bytes on endpoint number 1, else of 32768 bytes.
  size_t Transfer(std::span<uint8_t> buffer, bool one_transfer_only = false,
                  bool use_second_handle = false) override;
  // The unit number is not used: libusb reaches the pipe through the device's handle.
  bool ResetPipe(uint16_t unit_number) override;
  bool AbortPipe(uint16_t unit_number) override;
  bool IsValid() const override { return valid_; }
  uint32_t PipeIndex() const override { return pipe_index_; }
  const PipeInfo &Pipe() const override { return pipe_; }

 private:
  std::shared_ptr<WinUsbHandle> handle_;
  PipeInfo pipe_;
  uint32_t pipe_index_;
  std::mutex lock_;
  bool valid_ = false;
};

}  // namespace qm207
