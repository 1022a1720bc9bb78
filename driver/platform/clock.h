// The library's clock: monotonic, for intervals and time-outs.
#pragma once

#include <chrono>
#include <cstdint>

namespace qm207::platform {

using Clock = std::chrono::steady_clock;

// Milliseconds since an arbitrary fixed point; only differences mean anything.
inline std::uint64_t MonotonicMilliseconds() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count());
}

}  // namespace qm207::platform
