// The platinum sensor's resistance as the unit's firmware knows it: the IEC 60751
// Callendar-Van Dusen curve of a 100 ohm sensor and its 1-degree table.
#pragma once

#include <array>
#include <cstdint>

namespace qm207::sim {

inline constexpr int kPlatinumTableLowest = -200;  // degrees Celsius of entry 0
inline constexpr int kPlatinumTableEntries = 1001;

// Resistance of a 100 ohm sensor in micro-ohms at any temperature (the curve itself).
double platinum_curve_micro_ohms(double celsius);

// The curve at every whole degree from -200 to +800, rounded to whole micro-ohms.
const std::array<std::int64_t, kPlatinumTableEntries> &platinum_table();

// Straight-line interpolation of the table; celsius must lie within -200..+800.
double platinum_table_micro_ohms(double celsius);

}  // namespace qm207::sim
