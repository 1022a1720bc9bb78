/*
 * Moves data over one bulk or interrupt pipe through the shared WinUsbHandle by splitting the
 * buffer into pieces, and passes reset and abort on to that handle by the pipe's address.
 */
#include "usb/win_usb_endpoint.h"

#include <algorithm>

#include "usb/usb_trace.h"

namespace qm207 {

WinUsbBulkOrInterruptEndpoint::WinUsbBulkOrInterruptEndpoint(std::shared_ptr<WinUsbHandle> handle,
                                                             const PipeInfo &pipe,
                                                             uint32_t pipe_index)
    : handle_(std::move(handle)), pipe_(pipe), pipe_index_(pipe_index) {
  // A null handle marks the endpoint invalid, and every operation then reports nothing moved or
  // false.
  valid_ = handle_ != nullptr;
}

size_t WinUsbBulkOrInterruptEndpoint::Transfer(std::span<uint8_t> buffer, bool one_transfer_only,
                                               bool) {
  if (!valid_) return 0;
  const size_t piece = pipe_.Number() == 1 ? kEndpointOneChunk : kPieceSize;
  const bool interrupt = pipe_.type == kPipeInterrupt;
  size_t done = 0;
  while (done < buffer.size()) {
    const size_t asked = std::min(piece, buffer.size() - done);
    const int moved =
        handle_->Transfer(pipe_.address, interrupt, buffer.data() + done, static_cast<int>(asked));
    // A failed or empty piece ends the loop, but done keeps the bytes already moved, so the caller
    // gets a short count rather than an error.
    if (moved <= 0) break;
    // The count is capped at the piece asked for, so done can never pass buffer.size().
    done += std::min<size_t>(static_cast<size_t>(moved), asked);
    if (one_transfer_only) break;
  }
  TraceUsb("pipe " + HexNumber(pipe_.address) + (pipe_.IsIn() ? " read " : " write ") +
               std::to_string(done) + " of " + std::to_string(buffer.size()),
           buffer.first(done));
  return done;
}

bool WinUsbBulkOrInterruptEndpoint::ResetPipe(uint16_t) {
  std::lock_guard lock(lock_);
  return valid_ && handle_->ClearHalt(pipe_.address);
}

bool WinUsbBulkOrInterruptEndpoint::AbortPipe(uint16_t) {
  std::lock_guard lock(lock_);
  if (!valid_) return false;
  handle_->Abort(pipe_.address);
  return true;
}

}  // namespace qm207
