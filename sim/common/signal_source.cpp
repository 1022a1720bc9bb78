/*
 * Gives an input's value at a moment: its set value, plus drift since the start time, plus a
 * separate uniform noise draw for each of the two inputs.
 */
#include "common/signal_source.h"

namespace qm207::sim {

InstantValue SignalSource::at(Clock::time_point now, std::mt19937_64 &random) const {
  const double seconds = std::chrono::duration<double>(now - since_).count();
  const double drift = signal_.drift_per_second * seconds;
  const auto noise = [&] {
    // A non-positive noise level draws nothing, leaving the generator untouched.
    if (signal_.noise <= 0.0) return 0.0;
    return std::uniform_real_distribution<double>(-signal_.noise, signal_.noise)(random);
  };
  const double first = signal_.value + drift + noise();
  const double second = signal_.second_value + drift + noise();
  return {first, second};
}

}  // namespace qm207::sim
