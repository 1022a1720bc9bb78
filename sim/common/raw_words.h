// Turning what an input measures into the four raw words of one conversion, from the unit's
// side: w1 - w0 is the reading of the reference resistance, w3 - w2 that of the sensor; for
// voltages w3 - w2 is the differential reading and w3, w2 the two single-ended ones.
#pragma once

#include <array>
#include <cstdint>

#include "common/channel_signal.h"

namespace qm207::sim {

// A raw word travels as 29 bits: 0 .. 2^29 - 1, or -2^28 .. -1.
inline constexpr std::int32_t kRawWordMax = (1 << 29) - 1;
inline constexpr std::int32_t kRawWordMin = -(1 << 28);

using RawWords = std::array<std::int32_t, 4>;

// The data type (1..8) the host has asked for: the kind of sensor wired to the input and the
// channel's gain bit from the mask.
int data_type_for(InputKind kind, bool gain_bit);

// The words of one conversion of data type 1..8 measuring `value` (degrees Celsius, ohms or
// millivolts; `second_value` is the second single-ended input in millivolts), against the
// channel's reference resistance `calibration` (micro-ohms) with `wires` wires.
//
// The words are chosen so that a host applying the published conversion reads
// trunc(value * 1000) thousandths of a degree for temperatures, trunc(value * 1e6) micro-ohms for
// the low resistance range, trunc(value * 1000) milli-ohms for the high range, and for voltages
// the millivolts in its steps: trunc(value * 1e6) nanovolts at high gain (types 5 and 7, the
// 115 mV range) and trunc(value * 1e5) steps of 10 nV at low gain (types 6 and 8, 2500 mV).
// Where the words cannot carry that precision (extreme values, the ends of the platinum table)
// the host reads within one step. Voltages fit the words a little beyond both ends of their
// ranges (+-115 mV and +-2500 mV); a voltage further out reads as the nearest one that fits.
// Temperatures outside -200..+800 degrees give the resistance of the curve, which a host
// cannot convert.
RawWords encode_reading(int data_type, double value, double second_value, std::uint32_t calibration,
                        int wires);

}  // namespace qm207::sim
