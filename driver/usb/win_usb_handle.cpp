/*
 * Wraps one libusb device handle. Transfers, halt clearing and control requests share it under a
 * reader lock, and Close takes that lock exclusively. Per-endpoint abort counters let Abort and
 * Close end an IN wait that runs in slices.
 */
#include "usb/win_usb_handle.h"

#include <algorithm>
#include <atomic>

namespace qm207 {

namespace {
// One limit applies to every handle in the process, and it is atomic so it can change while
// transfers run.
std::atomic<long long> transferLimitMs{WinUsbHandle::kDefaultTransferLimit.count()};
}  // namespace

void WinUsbHandle::SetTransferLimit(std::chrono::milliseconds limit) {
  // A zero or negative limit becomes 1 ms.
  transferLimitMs = std::max<long long>(limit.count(), 1);
}

std::chrono::milliseconds WinUsbHandle::TransferLimit() {
  return std::chrono::milliseconds(transferLimitMs.load());
}

WinUsbHandle::WinUsbHandle(std::shared_ptr<WinUsbDelayLoad> usb, libusb::DeviceHandle *handle)
    : usb_(std::move(usb)), handle_(handle) {}

WinUsbHandle::~WinUsbHandle() {
  Close();
}

void WinUsbHandle::Close() {
  // Waiting calls notice the close within one slice; marking it first keeps new ones out.
  {
    std::lock_guard lock(abort_mutex_);
    // Transfer registers each endpoint it waits on through AbortCount, so bumping every counter
    // here also reaches waiting reads. They drop their shared lock after the current slice, which
    // lets the exclusive lock below be taken.
    for (auto &[endpoint, count] : aborts_) ++count;
  }
  std::unique_lock lock(use_);
  // A second Close only bumps the counters and then stops here.
  if (closed_) return;
  closed_ = true;
  usb_->release_interface(handle_, 0);
  usb_->close(handle_);
  handle_ = nullptr;
}

bool WinUsbHandle::IsOpen() const {
  std::shared_lock lock(use_);
  return !closed_;
}

uint64_t WinUsbHandle::AbortCount(uint8_t endpoint) {
  std::lock_guard lock(abort_mutex_);
  return aborts_[endpoint];
}

void WinUsbHandle::Abort(uint8_t endpoint) {
  std::lock_guard lock(abort_mutex_);
  ++aborts_[endpoint];
}

int WinUsbHandle::Transfer(uint8_t endpoint, bool interrupt, uint8_t *data, int length) {
  const uint64_t aborts = AbortCount(endpoint);
  const bool in = (endpoint & 0x80) != 0;
  const auto limit = TransferLimit();
  const auto end = std::chrono::steady_clock::now() + limit;
  auto call = interrupt ? usb_->interrupt_transfer : usb_->bulk_transfer;
  for (;;) {
    int moved = 0;
    int result;
    {
      std::shared_lock lock(use_);
      if (closed_) return -1;
      // An IN read waits one slice at a time: with the default limit of 5000 ms that is up to 100
      // calls of 50 ms. An OUT transfer waits the whole limit in one call.
      result = call(handle_, endpoint, data, length, &moved,
                    static_cast<unsigned>(std::min(in ? kSlice : limit, limit).count()));
    }
    if (result == libusb::kSuccess) return moved;
    // A slice that ran out with nothing moved goes on waiting; data that arrived ends it.
    if (result != libusb::kErrorTimeout || !in || moved > 0) return moved > 0 ? moved : -1;
    if (AbortCount(endpoint) != aborts || std::chrono::steady_clock::now() >= end) return -1;
  }
}

bool WinUsbHandle::ClearHalt(uint8_t endpoint) {
  std::shared_lock lock(use_);
  return !closed_ && usb_->clear_halt(handle_, endpoint) == libusb::kSuccess;
}

int WinUsbHandle::Control(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                          unsigned char *data, uint16_t length) {
  std::shared_lock lock(use_);
  if (closed_) return libusb::kErrorNoDevice;
  // Control requests use a fixed 1000 ms time-out, independent of TransferLimit().
  return usb_->control_transfer(handle_, request_type, request, value, index, data, length, 1000);
}

}  // namespace qm207
