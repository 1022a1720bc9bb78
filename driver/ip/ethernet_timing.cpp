/*
 * Holds one process-wide set of timings behind a mutex; reads return a copy, so a concurrent set
 * is never seen half-written.
 */
#include "ip/ethernet_timing.h"

#include <mutex>

namespace qm207::ip {
namespace {

std::mutex &TimingLock() {
  static std::mutex lock;
  return lock;
}

EthernetTimings &Timings() {
  static EthernetTimings timings;
  return timings;
}

}  // namespace

EthernetTimings CurrentEthernetTimings() {
  std::lock_guard guard(TimingLock());
  return Timings();
}

void SetEthernetTimings(const EthernetTimings &timings) {
  std::lock_guard guard(TimingLock());
  Timings() = timings;
}

}  // namespace qm207::ip
