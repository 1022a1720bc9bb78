// A manual-reset event on an eventfd: set until reset, waited on with a time-out, and
// pollable next to a socket so a stop wakes a thread blocked in a receive. No spinning.
#pragma once

#include <chrono>

#include "platform/native_handle.h"

namespace qm207::platform {

class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent &) = delete;
  WakeEvent &operator=(const WakeEvent &) = delete;

  bool Valid() const { return fd_ != kNoHandle; }
  // Readable (POLLIN) while set; on Windows the event handle itself.
  NativeHandle Fd() const { return fd_; }

  void Set();
  void Reset();
  bool IsSet() const;
  // True when set (at once if already), false when `timeout` passed first.
  bool WaitFor(std::chrono::milliseconds timeout) const;

 private:
  NativeHandle fd_ = kNoHandle;
};

}  // namespace qm207::platform
