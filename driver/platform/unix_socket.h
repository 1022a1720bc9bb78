// A connected Unix-domain stream socket: the device files of the kernel-driver stand-in are
// reached through these. Every wait is bounded by a deadline.
// On Windows the same interface reaches the kernel driver's own device file: each complete
// request frame becomes one DeviceIoControl call (platform/win32/device_file_stream.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "platform/native_handle.h"

namespace qm207::platform {

// Whether something (a socket file) exists at path; a cheap test before connecting.
bool SocketFileExists(const std::string &path);

class UnixStreamSocket {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  UnixStreamSocket() = default;
  ~UnixStreamSocket() { Close(); }
  UnixStreamSocket(UnixStreamSocket &&other) noexcept;
  UnixStreamSocket &operator=(UnixStreamSocket &&other) noexcept;
  UnixStreamSocket(const UnixStreamSocket &) = delete;
  UnixStreamSocket &operator=(const UnixStreamSocket &) = delete;

  // Connects to the socket at path; false when nothing listens there (or the path is too
  // long for a socket address), or when the listener's queue stays full until the deadline.
  bool Connect(const std::string &path, Deadline deadline);
  bool IsOpen() const { return fd_ != kNoHandle; }
  void Close();
  // Ends the stream in both directions, so that a send or receive waiting in another thread
  // returns at once; safe from any thread while the socket is open.
  void Shutdown();

  // Move all bytes before the deadline; false on error, end of stream or time-out (the
  // stream is then out of step and should be closed).
  bool SendAll(std::span<const uint8_t> bytes, Deadline deadline);
  bool ReceiveAll(std::span<uint8_t> bytes, Deadline deadline);

 private:
  bool WaitReady(short events, Deadline deadline);
  std::atomic<NativeHandle> fd_{kNoHandle};
};

}  // namespace qm207::platform
