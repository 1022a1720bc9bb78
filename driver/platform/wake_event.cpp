#include "platform/wake_event.h"

namespace qm207 {

void WakeEvent::Signal() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    signalled_ = true;
  }
  changed_.notify_all();
}

void WakeEvent::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  signalled_ = false;
}

bool WakeEvent::IsSignalled() const {
  std::lock_guard<std::mutex> guard(lock_);
  return signalled_;
}

bool WakeEvent::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, timeout, [this] { return signalled_; });
}

}  // namespace qm207
