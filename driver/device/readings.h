// From raw ADC words to the value GetValue reports: filtering over the kept samples, the
// conversion of each data type, and the platinum resistance table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "device/sample.h"

namespace qm207 {

// Resistance in micro-ohms of a 100-ohm platinum sensor at t = k - 200 degrees Celsius,
// k = 0..1000, by the Callendar-Van Dusen equation (the C term below 0 degrees only),
// rounded to the nearest integer. Computed by the compiler, never typed in.
inline constexpr int kPlatinumTableSize = 1001;
inline constexpr int kPlatinumTableFirstCelsius = -200;

constexpr std::int32_t PlatinumResistance(int celsius) {
  constexpr long double r0 = 100000000.0L;
  constexpr long double a = 3.9083e-3L;
  constexpr long double b = -5.775e-7L;
  constexpr long double c = -4.183e-12L;
  const long double t = celsius;
  long double ratio = 1.0L + a * t + b * t * t;
  if (celsius < 0) ratio += c * (t - 100.0L) * t * t * t;
  return static_cast<std::int32_t>(r0 * ratio + 0.5L);  // positive: truncation rounds
}

constexpr std::array<std::int32_t, kPlatinumTableSize> MakePlatinumTable() {
  std::array<std::int32_t, kPlatinumTableSize> table{};
  for (int k = 0; k < kPlatinumTableSize; ++k) {
    table[static_cast<std::size_t>(k)] = PlatinumResistance(k + kPlatinumTableFirstCelsius);
  }
  return table;
}

inline constexpr std::array<std::int32_t, kPlatinumTableSize> kPlatinumTable = MakePlatinumTable();
static_assert(kPlatinumTable[0] == 18520080);
static_assert(kPlatinumTable[200] == 100000000);
static_assert(kPlatinumTable[1000] == 375704000);

// Temperature in thousandths of a degree Celsius of a resistance in micro-ohms, linear
// between table entries and truncated toward zero; empty outside T[0]..T[1000].
std::optional<std::int32_t> TableTemperature(std::int64_t microOhms);

struct FilteredWords {
  std::array<std::int32_t, 4> words{};
  bool notNew = false;  // no sample arrived since the previous GetValue
};

// Each word on its own over the taken samples (oldest first):
// - not filtered: the newest sample; not-new = its handed-out flag;
// - filtered, fewer than 7: the sorted value at position n / 2 (upper median);
// - filtered, 7 or more: the mean of the five middle sorted values (positions n/2-2 ..
//   n/2+2), rounded to the nearest integer. A mean of five integers is a whole number of
//   fifths, so it never lies halfway and the rounding needs no tie rule; unlike truncation
//   it does not pull readings toward zero;
// - filtered: not-new only when every taken sample was handed out before.
// No samples: all words 0 and not-new.
FilteredWords FilterSamples(std::span<const Sample> samples, bool filtered);

// What a conversion needs besides the words.
struct ConversionSettings {
  std::int32_t dataType = 0;
  bool secondInput = false;       // asked through channel 5..8 (single-ended types)
  std::int16_t wires = 4;         // 3 adds the lead correction
  std::uint32_t calibration = 0;  // reference resistance of the channel, micro-ohms
  std::int32_t multiplier = 1;    // resistance multiplier (data type 4)
};

// The value of data types 1..8; empty for a reference reading that is not positive
// (types 1..4), a resistance outside the table (types 1, 2) or an unknown data type.
std::optional<std::int32_t> ConvertReading(const ConversionSettings &settings,
                                           const std::array<std::int32_t, 4> &words);

}  // namespace qm207
