// The Windows twin of the wake event: a manual-reset event object.
#include "platform/wake_event.h"

#include <windows.h>

#include <algorithm>

namespace qm207::platform {
namespace {

HANDLE AsHandle(NativeHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// TRUE makes the event manual-reset, so it stays set until Reset and every waiter sees one Set.
// FALSE makes it start unset. When creation fails, fd_ is not assigned.
WakeEvent::WakeEvent() {
  if (HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr))
    fd_ = reinterpret_cast<NativeHandle>(event);
}

WakeEvent::~WakeEvent() {
  if (Valid()) CloseHandle(AsHandle(fd_));
}

void WakeEvent::Set() {
  if (Valid()) SetEvent(AsHandle(fd_));
}

void WakeEvent::Reset() {
  if (Valid()) ResetEvent(AsHandle(fd_));
}

// A zero wait only polls, and it does not clear a manual-reset event.
bool WakeEvent::IsSet() const {
  return WaitFor(std::chrono::milliseconds(0));
}

bool WakeEvent::WaitFor(std::chrono::milliseconds timeout) const {
  if (!Valid()) return false;
  // Negative timeouts wait 0 ms; the cap below INFINITE keeps a huge timeout from waiting forever.
  const auto wait = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, INFINITE - 1));
  return WaitForSingleObject(AsHandle(fd_), wait) == WAIT_OBJECT_0;
}

}  // namespace qm207::platform
