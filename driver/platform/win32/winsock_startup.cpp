/*
 * Starts Winsock 2.2 under a mutex, once per process; a failed start leaves the flag false for a
 * retry.
 */
#include "platform/win32/winsock_startup.h"

#include <winsock2.h>

#include <mutex>

namespace qm207::platform {

bool WinsockStarted() {
  static std::mutex mutex;
  static bool started = false;
  std::lock_guard lock(mutex);
  if (!started) {
    WSADATA data{};
    started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  return started;
}

}  // namespace qm207::platform
