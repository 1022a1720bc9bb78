/*
 * Computes a 100 ohm platinum sensor's resistance from the Callendar-Van Dusen curve, samples it
 * once into a whole-degree table rounded to micro-ohms, and reads temperatures back by
 * straight-line interpolation between neighbouring entries.
 */
#include "common/platinum_table.h"

#include <algorithm>
#include <cmath>

namespace qm207::sim {
namespace {
constexpr double kR0 = 100000000.0;  // micro-ohms at 0 degrees
constexpr double kA = 3.9083e-3;
constexpr double kB = -5.775e-7;
constexpr double kC = -4.183e-12;  // below 0 degrees only
}  // namespace

double platinum_curve_micro_ohms(double t) {
  double ratio = 1.0 + kA * t + kB * t * t;
  if (t < 0.0) ratio += kC * (t - 100.0) * t * t * t;
  return kR0 * ratio;
}

const std::array<std::int64_t, kPlatinumTableEntries> &platinum_table() {
  // Built on the first call only; later calls return the same table.
  static const auto table = [] {
    std::array<std::int64_t, kPlatinumTableEntries> t{};
    for (int k = 0; k < kPlatinumTableEntries; ++k)
      t[k] = std::llround(platinum_curve_micro_ohms(k + kPlatinumTableLowest));
    return t;
  }();
  return table;
}

double platinum_table_micro_ohms(double celsius) {
  const auto &t = platinum_table();
  const double position = celsius - kPlatinumTableLowest;
  // Clamping keeps i + 1 inside the table: at exactly 800 degrees position is 1000, i becomes 999
  // and fraction 1, giving the last entry.
  const int i = std::clamp(static_cast<int>(std::floor(position)), 0, kPlatinumTableEntries - 2);
  const double fraction = position - i;
  return static_cast<double>(t[i]) + fraction * static_cast<double>(t[i + 1] - t[i]);
}

}  // namespace qm207::sim
