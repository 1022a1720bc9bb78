/*
 * Catches SIGINT and SIGTERM into a shared atomic and wakes any pause through a self-pipe, so a
 * wait ends at once instead of sleeping out its time.
 */
#include "stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {
std::atomic<int> g_signal{0};
int g_wake[2] = {-1, -1};  // the handler writes a byte; pauses poll the other end
struct sigaction g_previous[2];

// Uses only async-signal-safe calls: an atomic store, a non-blocking write that simply fails on a
// full pipe, and errno saved and restored for the interrupted code.
void OnSignal(int signal) {
  const int saved = errno;
  g_signal.store(signal);
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(g_wake[1], &byte, 1);
  errno = saved;
}
}  // namespace

StopSignal::StopSignal() {
  g_signal.store(0);
  // The pipe is created once per process and kept after the destructor; if it cannot be made, both
  // ends stay -1 and Pause becomes a plain timed sleep.
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &g_previous[0]);
  sigaction(SIGTERM, &action, &g_previous[1]);
}

StopSignal::~StopSignal() {
  sigaction(SIGINT, &g_previous[0], nullptr);
  sigaction(SIGTERM, &g_previous[1], nullptr);
}

bool StopSignal::requested() const {
  return g_signal.load() != 0;
}

std::string StopSignal::name() const {
  switch (g_signal.load()) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return {};
  }
}

bool StopSignal::Pause(std::chrono::milliseconds duration) const {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + duration;
  while (!requested()) {
    // Rounded up so a remainder below one millisecond still waits 1 ms instead of spinning with a
    // zero timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return true;
    pollfd wake{g_wake[0], POLLIN, 0};
    if (::poll(&wake, g_wake[0] < 0 ? 0 : 1, static_cast<int>(left.count())) > 0) {
      char drain[16];
      // Emptied so that bytes left by this signal do not end a later pause early.
      while (::read(g_wake[0], drain, sizeof drain) > 0) {
      }
    }
  }
  return false;
}
