#include "device/readings.h"

#include <algorithm>
#include <vector>

namespace qm207 {
namespace {

// Full-scale divisors of the converter: high gain, low gain (differential), low gain
// (single-ended). The two low-gain figures differ and are used as the unit was calibrated.
constexpr long double kVoltageScale = 2500000.0L;
constexpr long double kHighGainDivisor = 5637135.0L;
constexpr long double kDifferentialLowGainDivisor = 2684354.0L;
constexpr long double kSingleEndedLowGainDivisor = 2684354.56L;

// Truncates toward zero to 64 bits and keeps the low 32 bits. Empty beyond 64 bits.
std::optional<std::int32_t> TruncateToInt32(long double value) {
  constexpr long double limit = 9223372036854775808.0L;  // 2^63
  if (!(value > -limit && value < limit)) return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(value)));
}

// Mean of the five middle values, rounded to the nearest integer: the quotient truncates
// toward zero, and a remainder of 3 or 4 fifths (either sign) moves it one further from
// zero. Five values never mean exactly .5, so no tie rule is needed, and readings are not
// pulled toward zero as a truncated mean would pull them.
std::int32_t RoundedMeanOfFive(std::int64_t sum) {
  std::int64_t mean = sum / 5;
  const std::int64_t remainder = sum % 5;  // carries the sign of sum
  if (remainder >= 3) ++mean;
  if (remainder <= -3) --mean;
  return static_cast<std::int32_t>(mean);
}

}  // namespace

std::optional<std::int32_t> TableTemperature(std::int64_t microOhms) {
  const auto &t = kPlatinumTable;
  if (microOhms < t.front() || microOhms > t.back()) return std::nullopt;
  // Smallest i with T[i + 1] >= R.
  const auto upper = std::lower_bound(t.begin() + 1, t.end(), microOhms);
  const auto i = static_cast<std::size_t>(upper - t.begin()) - 1;
  const long double fraction = 1000.0L * static_cast<long double>(microOhms - t[i]) /
                               static_cast<long double>(t[i + 1] - t[i]);
  const long double milliCelsius =
      static_cast<long double>((static_cast<int>(i) + kPlatinumTableFirstCelsius) * 1000) +
      fraction;
  return static_cast<std::int32_t>(milliCelsius);
}

FilteredWords FilterSamples(std::span<const Sample> samples, bool filtered) {
  FilteredWords result;
  if (samples.empty()) {
    result.notNew = true;
    return result;
  }
  if (!filtered) {
    result.words = samples.back().words;
    result.notNew = samples.back().handedOut;
    return result;
  }
  result.notNew = std::all_of(samples.begin(), samples.end(),
                              [](const Sample &sample) { return sample.handedOut; });
  const std::size_t n = samples.size();
  const std::size_t middle = n / 2;
  std::vector<std::int32_t> values(n);
  for (std::size_t word = 0; word < 4; ++word) {
    for (std::size_t i = 0; i < n; ++i) values[i] = samples[i].words[word];
    std::sort(values.begin(), values.end());
    if (n < 7) {
      result.words[word] = values[middle];
    } else {
      std::int64_t sum = 0;
      for (std::size_t i = middle - 2; i <= middle + 2; ++i) sum += values[i];
      result.words[word] = RoundedMeanOfFive(sum);
    }
  }
  return result;
}

std::optional<std::int32_t> ConvertReading(const ConversionSettings &settings,
                                           const std::array<std::int32_t, 4> &words) {
  // 64-bit differences: raw words are 29-bit on the wire, but nothing may overflow here.
  const std::int64_t w0 = words[0], w1 = words[1], w2 = words[2], w3 = words[3];
  const long double cal = settings.calibration;
  switch (settings.dataType) {
    case 1:
    case 2:
    case 3:
    case 4: {
      if (!(w1 > w0)) return std::nullopt;
      std::int64_t num = w3 - w2;
      if (settings.wires == 3) num += w1 - w2;
      const long double den = static_cast<long double>(w1 - w0);
      if (settings.dataType == 4) {
        return TruncateToInt32(cal / 1000.0L * static_cast<long double>(num) / den *
                               static_cast<long double>(settings.multiplier));
      }
      const std::optional<std::int32_t> r =
          TruncateToInt32(cal * static_cast<long double>(num) / den);
      if (!r) return std::nullopt;
      if (settings.dataType == 3) return r;
      if (settings.dataType == 1) return TableTemperature(*r);
      return TableTemperature(static_cast<std::uint32_t>(*r) / 10u);  // 1000-ohm sensor
    }
    case 5:
      return TruncateToInt32(static_cast<long double>(w3 - w2) * kVoltageScale / kHighGainDivisor);
    case 6:
      return TruncateToInt32(static_cast<long double>(w3 - w2) * kVoltageScale /
                             kDifferentialLowGainDivisor);
    case 7:
      return TruncateToInt32(static_cast<long double>(settings.secondInput ? w2 : w3) *
                             kVoltageScale / kHighGainDivisor);
    case 8:
      return TruncateToInt32(static_cast<long double>(settings.secondInput ? w2 : w3) *
                             kVoltageScale / kSingleEndedLowGainDivisor);
    default:
      return std::nullopt;
  }
}

}  // namespace qm207
