// The waits of the Ethernet transport. The defaults are the unit's contract; tests shorten
// them (SetEthernetTimings or ScopedEthernetTimings) so that a lost unit or a silent network
// is found in milliseconds instead of seconds.
#pragma once

#include <chrono>

namespace qm207::ip {

struct EthernetTimings {
  // Announcements are read for this long after the broadcast probe.
  std::chrono::milliseconds broadcast_wait{500};
  // ... and for this long after a probe sent to one address.
  std::chrono::milliseconds probe_wait{2000};
  // A keep-alive goes out at this interval; the unit must answer before the next one.
  std::chrono::milliseconds keep_alive_interval{3000};
  // The lock and EEPROM exchanges wait this long for the unit's reply.
  std::chrono::milliseconds reply_timeout{5000};
  // An idle worker looks at its flags at least this often.
  std::chrono::milliseconds idle_poll{50};
};

// The timings in force; read by discovery at each call and by a manager when it is made.
EthernetTimings CurrentEthernetTimings();
void SetEthernetTimings(const EthernetTimings &timings);

// Sets timings for the life of the object and puts the previous ones back after.
class ScopedEthernetTimings {
 public:
  explicit ScopedEthernetTimings(const EthernetTimings &timings)
      : previous_(CurrentEthernetTimings()) {
    SetEthernetTimings(timings);
  }
  ~ScopedEthernetTimings() { SetEthernetTimings(previous_); }
  ScopedEthernetTimings(const ScopedEthernetTimings &) = delete;
  ScopedEthernetTimings &operator=(const ScopedEthernetTimings &) = delete;

 private:
  EthernetTimings previous_;
};

}  // namespace qm207::ip
