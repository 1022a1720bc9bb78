// SIGINT and SIGTERM end a run after the read in progress: they are caught for the life of a
// StopSignal, and its pauses end as soon as one arrives.
#pragma once

#include <chrono>
#include <string>

class StopSignal {
 public:
  StopSignal();   // installs the handlers
  ~StopSignal();  // puts the previous handlers back
  StopSignal(const StopSignal &) = delete;
  StopSignal &operator=(const StopSignal &) = delete;

  bool requested() const;
  // "SIGINT" or "SIGTERM" once requested.
  std::string name() const;
  // Waits for `duration`; false when a stop was requested before or during the wait.
  bool Pause(std::chrono::milliseconds duration) const;
};
