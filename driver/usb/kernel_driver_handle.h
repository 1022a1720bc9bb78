// An open device file of the QM207 kernel driver and its control requests (DeviceIoControl),
// carried over the driver stand-in's socket (usb/kernel_driver_protocol.h).
//   QM207_DRIVER_DIR  directory of the device files "vornpp-N" (default /run/qm207)
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "platform/unix_socket.h"

namespace qm207 {

class KernelDriverHandle {
 public:
  // The driver ends a transfer that finds no data within its pipe time-out (5 s). A request
  // that gets no reply within that time and a fifth more leaves the handle closed: the driver
  // side is stuck or gone, and the stream would be out of step. Opening the device file waits
  // as long at most. Tests shorten it.
  static constexpr std::chrono::milliseconds kDefaultPipeTimeout{5000};
  static void SetPipeTimeout(std::chrono::milliseconds timeout);
  static std::chrono::milliseconds PipeTimeout();
  static std::chrono::milliseconds ReplyLimit() { return PipeTimeout() + PipeTimeout() / 5; }

  static std::string DriverDirectory();
  // Device file of unit number n: "<driver directory>/vornpp-<n>".
  static std::string DeviceFilePath(int number);

  KernelDriverHandle() = default;
  ~KernelDriverHandle() { Close(); }
  KernelDriverHandle(const KernelDriverHandle &) = delete;
  KernelDriverHandle &operator=(const KernelDriverHandle &) = delete;

  // Opens the device file; false when there is none (no unit with that number).
  bool Open(const std::string &path);
  bool IsOpen() const;
  // Closes the device file; a request waiting in another thread fails at once.
  void Close();

  // What the caller's output buffer is for: bytes the driver fills, or data for the unit (an
  // OUT transfer, a block write), which the driver moves and reports without carrying back.
  enum class Output { kFilledByDriver, kSentToUnit };

  // One control request. output is the caller's buffer (sent along for direct requests);
  // the driver's bytes are copied to its start. False when the driver reports failure or the
  // device file is gone. bytes_returned receives the bytes moved (0 on failure): for a buffer
  // the driver fills, only the bytes it carried back count, whatever count it claims.
  bool Control(uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output,
               uint32_t *bytes_returned = nullptr, Output use = Output::kFilledByDriver);

 private:
  mutable std::mutex mutex_;  // one request at a time, as on a synchronous device file
  platform::UnixStreamSocket socket_;
  std::string name_;
};

}  // namespace qm207
