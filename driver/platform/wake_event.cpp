/*
 * Implements the event on one non-blocking eventfd: Set adds one to its counter, which makes it
 * readable, Reset reads the counter back to zero, and IsSet and WaitFor poll for readability
 * without consuming it. A single Reset clears several Sets.
 */
#include "platform/wake_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace qm207::platform {

WakeEvent::WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
  if (fd_ >= 0) close(fd_);
}

void WakeEvent::Set() {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  // A full counter (never reached here) already means set.
  [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

void WakeEvent::Reset() {
  if (fd_ < 0) return;
  std::uint64_t count = 0;
  // On an unset event this read fails with EAGAIN, because the descriptor is non-blocking, and
  // Reset simply leaves the event unset.
  [[maybe_unused]] const ssize_t got = read(fd_, &count, sizeof count);
}

bool WakeEvent::IsSet() const {
  return WaitFor(std::chrono::milliseconds(0));
}

bool WakeEvent::WaitFor(std::chrono::milliseconds timeout) const {
  if (fd_ < 0) return false;
  pollfd entry{fd_, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int ready = poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (entry.revents & POLLIN);
  }
}

}  // namespace qm207::platform
