// What one input of a simulated unit measures: a physical value that may drift and be noisy.
#pragma once

#include <cstdint>

namespace qm207::sim {

// The kind of sensor wired to an input. Together with the gain bit of the channel mask that
// the host sends, it fixes the data type the unit encodes for:
//   platinum:     gain 1 -> 100 ohm platinum sensor (type 1), gain 0 -> 1000 ohm (type 2)
//   resistance:   gain 1 -> low range (type 3),              gain 0 -> high range (type 4)
//   differential: gain 1 -> high gain (type 5),              gain 0 -> low gain (type 6)
//   single_ended: gain 1 -> high gain (type 7),              gain 0 -> low gain (type 8)
enum class InputKind { platinum, resistance, differential, single_ended };

struct ChannelSignal {
  InputKind kind = InputKind::platinum;
  // Wire count the host is expected to configure; with 3 the host adds w1 - w2 to the sensor
  // reading, so the unit encodes its words for that.
  int wires = 4;
  // Degrees Celsius (platinum), ohms (resistance) or millivolts (voltages). For single-ended
  // inputs this is the input of channel n.
  double value = 25.0;
  // Millivolts on the second single-ended input (channel n + 4); unused otherwise.
  double second_value = 0.0;
  // Linear drift in value units per second, counted from the moment the signal was set.
  double drift_per_second = 0.0;
  // Bounded noise: each conversion adds a uniform draw from [-noise, +noise].
  double noise = 0.0;
};

}  // namespace qm207::sim
