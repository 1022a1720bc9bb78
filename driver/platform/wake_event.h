// A manual-reset event: threads wait on it with a time-out and are woken at once when it is
// signalled (the keep-alive interval, watchdogs, stops). No thread spins while it waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qm207 {

class WakeEvent {
 public:
  void Signal();
  void Reset();
  bool IsSignalled() const;
  // Returns true when signalled (at once if already), false when `timeout` passed first.
  bool WaitFor(std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  bool signalled_ = false;
};

}  // namespace qm207
