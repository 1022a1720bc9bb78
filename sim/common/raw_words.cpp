#include "common/raw_words.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/platinum_table.h"

namespace qm207::sim {
namespace {

// Offsets of the unit's readings. The sensor reading of a 2- or 4-wire resistance rides on a
// negative base so that w1 - w2 is large: a host that wrongly adds it reads nonsense.
constexpr std::int64_t kReferenceBase = 4096;
constexpr std::int64_t kSensorBase = -(std::int64_t{1} << 27);
// The differential words ride on a base too (w2 is not 0), placed so that -2500 mV at low gain
// still fits below it.
constexpr std::int64_t kVoltageBase = std::int64_t{1} << 20;
constexpr std::int64_t kVoltageReference = std::int64_t{1} << 22;
constexpr std::int64_t kLargestReference = std::int64_t{1} << 27;

bool in_word_range(std::int64_t w) {
  return w >= kRawWordMin && w <= kRawWordMax;
}

std::int32_t clamp_word(std::int64_t w) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(w, kRawWordMin, kRawWordMax));
}

// Words of a resistance measurement with reference reading `den` and sensor reading `num`.
// With 3 wires the host adds w1 - w2 (the lead) to w3 - w2, so the unit takes it off first.
RawWords resistance_words(std::int64_t den, std::int64_t num, int wires) {
  const std::int64_t w0 = kReferenceBase;
  const std::int64_t w1 = w0 + den;
  if (wires == 3) {
    const std::int64_t lead = den / 32;
    const std::int64_t w2 = w1 - lead;
    return {static_cast<std::int32_t>(w0), static_cast<std::int32_t>(w1),
            static_cast<std::int32_t>(w2), clamp_word(w2 + num - lead)};
  }
  return {static_cast<std::int32_t>(w0), static_cast<std::int32_t>(w1),
          static_cast<std::int32_t>(kSensorBase), clamp_word(kSensorBase + num)};
}

bool resistance_fits(std::int64_t den, std::int64_t num, int wires) {
  if (den <= 0 || !in_word_range(kReferenceBase + den)) return false;
  if (wires == 3) {
    const std::int64_t lead = den / 32;
    return in_word_range(kReferenceBase + den - 2 * lead + num);
  }
  return in_word_range(kSensorBase + num);
}

// Picks the readings so that scale * num / den, as the host computes it, lands within
// `tolerance` of `target`: the largest reference reading that leaves room for the sensor
// reading, then nearby ones until one is close enough.
RawWords encode_ratio(long double scale, long double target, long double tolerance, int wires) {
  const long double ratio = scale > 0 ? target / scale : 0.0L;
  std::int64_t largest = kLargestReference;
  while (largest > 16 && !resistance_fits(largest, std::llround(ratio * largest), wires))
    largest = largest * 7 / 8;
  std::int64_t best_den = largest;
  std::int64_t best_num = std::llround(ratio * largest);
  long double best_error = INFINITY;
  for (std::int64_t den = largest; den > 0 && den > largest - 256; --den) {
    const std::int64_t num = std::llround(ratio * den);
    if (!resistance_fits(den, num, wires)) continue;
    const long double error = std::fabs(scale * num / den - target);
    if (error < best_error) {
      best_error = error;
      best_den = den;
      best_num = num;
    }
    if (error <= tolerance) break;
  }
  return resistance_words(best_den, best_num, wires);
}

// Whole part of a value given in decimal: 12.345 mV is 12345 uV even though the double just
// below 12.345 times 1000 falls short of it.
long double whole_part(long double exact) {
  return std::trunc(std::round(exact * 1e6L) / 1e6L);
}

// The point a host truncating toward zero reads as trunc(v): a little past v, away from zero.
long double aim_past(long double exact, long double margin) {
  const long double whole = whole_part(exact);
  return exact >= 0 ? whole + margin : whole - margin;
}

// Resistance (micro-ohms of a 100 ohm sensor) that the table reads as trunc(celsius * 1000)
// thousandths of a degree; outside the table, the curve itself.
long double platinum_micro_ohms(double celsius) {
  if (celsius < kPlatinumTableLowest || celsius > kPlatinumTableLowest + kPlatinumTableEntries - 1)
    return std::max(0.0, platinum_curve_micro_ohms(celsius));
  constexpr long double kLowest = kPlatinumTableLowest * 1000.0L + 0.4L;
  constexpr long double kHighest =
      (kPlatinumTableLowest + kPlatinumTableEntries - 1) * 1000.0L - 0.4L;
  const long double milli = std::clamp(aim_past(celsius * 1000.0L, 0.6L), kLowest, kHighest);
  return platinum_table_micro_ohms(static_cast<double>(milli / 1000.0L));
}

// The host's voltage unit per millivolt: the high-gain types (115 mV range) read in 1 nV steps,
// the low-gain ones (2500 mV range) in 10 nV steps.
long double host_steps_per_millivolt(int data_type) {
  return data_type == 5 || data_type == 7 ? 1e6L : 1e5L;
}

// Converter counts for `millivolts`, given counts per host step as the fraction p / q: the count
// just past the value, away from zero, so the host's truncation gives the whole steps back.
std::int64_t voltage_counts(int data_type, double millivolts, std::int64_t p, std::int64_t q) {
  const long double limit = 1e10L;  // far beyond what a word carries, keeps products in range
  const auto v = static_cast<std::int64_t>(
      std::clamp(whole_part(millivolts * host_steps_per_millivolt(data_type)), -limit, limit));
  const std::int64_t product = v * p;
  if (v >= 0) return product / q + 1;  // floor + 1
  return -((-product) / q) - 1;        // ceil - 1
}

}  // namespace

int data_type_for(InputKind kind, bool gain_bit) {
  const int gain_offset = gain_bit ? 0 : 1;
  switch (kind) {
    case InputKind::platinum:
      return 1 + gain_offset;
    case InputKind::resistance:
      return 3 + gain_offset;
    case InputKind::differential:
      return 5 + gain_offset;
    case InputKind::single_ended:
      return 7 + gain_offset;
  }
  throw std::invalid_argument("unknown input kind");
}

RawWords encode_reading(int data_type, double value, double second_value, std::uint32_t calibration,
                        int wires) {
  const long double cal = calibration;
  switch (data_type) {
    case 1:
      return encode_ratio(cal, platinum_micro_ohms(value), 0.45L, wires);
    case 2:
      // The host divides the resistance by 10 with whole numbers: aim at the middle of the
      // ten micro-ohms that give the wanted one.
      return encode_ratio(cal, 10.0L * std::floor(platinum_micro_ohms(value)) + 5.0L, 4.0L, wires);
    case 3:
      return encode_ratio(cal, aim_past(value * 1e6L, 0.5L), 0.4L, wires);
    case 4:
      return encode_ratio(cal / 1000.0L, aim_past(value * 1000.0L, 0.5L), 0.4L, wires);
    case 5:
    case 6: {
      const std::int64_t counts = data_type == 5
                                      ? voltage_counts(data_type, value, 5637135, 2500000)
                                      : voltage_counts(data_type, value, 2684354, 2500000);
      return {static_cast<std::int32_t>(kReferenceBase),
              static_cast<std::int32_t>(kReferenceBase + kVoltageReference),
              static_cast<std::int32_t>(kVoltageBase), clamp_word(kVoltageBase + counts)};
    }
    case 7:
    case 8: {
      // Counts per host step: 5637135 / 2500000 at high gain, 2684354.56 / 2500000 at low.
      const auto counts = [&](double mv) {
        return data_type == 7 ? voltage_counts(data_type, mv, 5637135, 2500000)
                              : voltage_counts(data_type, mv, 268435456, 250000000);
      };
      return {static_cast<std::int32_t>(kReferenceBase),
              static_cast<std::int32_t>(kReferenceBase + kVoltageReference),
              clamp_word(counts(second_value)), clamp_word(counts(value))};
    }
    default:
      throw std::invalid_argument("data type must be 1..8");
  }
}

}  // namespace qm207::sim
