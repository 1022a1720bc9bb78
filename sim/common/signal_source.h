// The instantaneous value of an input: its set value plus linear drift plus bounded noise.
#pragma once

#include <chrono>
#include <random>

#include "common/channel_signal.h"

namespace qm207::sim {

struct InstantValue {
  double value = 0.0;
  double second_value = 0.0;
};

class SignalSource {
 public:
  using Clock = std::chrono::steady_clock;

  SignalSource() = default;
  SignalSource(const ChannelSignal &signal, Clock::time_point since)
      : signal_(signal), since_(since) {}

  const ChannelSignal &signal() const { return signal_; }
  // Drift runs from `since`; each input gets its own noise draw.
  InstantValue at(Clock::time_point now, std::mt19937_64 &random) const;

 private:
  ChannelSignal signal_;
  Clock::time_point since_{};
};

}  // namespace qm207::sim
