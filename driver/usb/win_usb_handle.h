// An open libusb device handle with interface 0 claimed, shared by a WinUsbDevice and its
// endpoints. Transfers run in bounded slices so that an abort or a close from another thread
// ends a waiting read within one slice; Close waits for calls in progress and then closes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "usb/winusb_delay_load.h"

namespace qm207 {

class WinUsbHandle {
 public:
  // A read waits at most this long for data by default: the pipe time-out the kernel driver
  // applies to its own transfers, so that a unit that stays silent fails alike on both
  // back-ends.
  static constexpr std::chrono::milliseconds kDefaultTransferLimit{5000};
  // Length of one wait of libusb; an abort is noticed after at most this.
  static constexpr std::chrono::milliseconds kSlice{50};

  WinUsbHandle(std::shared_ptr<WinUsbDelayLoad> usb, libusb::DeviceHandle *handle);
  ~WinUsbHandle();
  WinUsbHandle(const WinUsbHandle &) = delete;
  WinUsbHandle &operator=(const WinUsbHandle &) = delete;

  void Close();
  bool IsOpen() const;
  libusb::DeviceHandle *Raw() const { return handle_; }
  const std::shared_ptr<WinUsbDelayLoad> &Usb() const { return usb_; }

  // The pipe time-out of every transfer from now on (the generic driver's pipe policy is the
  // host's to set); tests give it the time-out of the simulated driver they run against.
  static void SetTransferLimit(std::chrono::milliseconds limit);
  static std::chrono::milliseconds TransferLimit();

  // One bulk or interrupt transfer of up to length bytes; waits up to TransferLimit() for an
  // IN pipe. Returns the bytes moved, or -1 when the transfer failed, was aborted or the
  // handle is closed.
  int Transfer(uint8_t endpoint, bool interrupt, uint8_t *data, int length);
  // Ends transfers waiting on the endpoint (they return what they moved so far).
  void Abort(uint8_t endpoint);
  bool ClearHalt(uint8_t endpoint);
  // A control transfer; libusb's result (bytes moved or a negative error).
  int Control(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
              unsigned char *data, uint16_t length);

 private:
  uint64_t AbortCount(uint8_t endpoint);

  std::shared_ptr<WinUsbDelayLoad> usb_;
  libusb::DeviceHandle *handle_;
  mutable std::shared_mutex use_;  // shared by calls, exclusive to close
  bool closed_ = false;            // guarded by use_
  std::mutex abort_mutex_;
  std::map<uint8_t, uint64_t> aborts_;
};

}  // namespace qm207
