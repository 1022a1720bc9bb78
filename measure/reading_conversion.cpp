#include "measure/reading_conversion.h"

double NtcTemperature(double x) {
  // The unit's fit; two of its coefficients were single-precision constants, kept as such so
  // the results match the values users have on record.
  const long double c0 = 109.1426265835762;
  const long double c1 = 66.33829867839813;
  const long double c2 = 17.90122497081757;
  const long double c3 = 2.48284f;
  const long double c4 = 0.1544966716319323;
  const long double c5 = 0.00079207786f;
  const long double c6 = 0.0002320784551557154;
  const long double xl = x;
  const long double x2 = xl * xl;
  const long double x3 = x2 * xl;
  const long double x4 = x3 * xl;
  const long double x5 = x4 * xl;
  const long double x6 = x5 * xl;
  long double sum = c0;
  sum -= c1 * xl;
  sum += c2 * x2;
  sum -= c3 * x3;
  sum += c4 * x4;
  sum -= c5 * x5;
  sum -= c6 * x6;
  // The offset is a double constant like the coefficients; only the scaling factors of
  // ConvertReading are extended ones.
  return static_cast<double>(xl * sum - static_cast<long double>(0.1));
}

double ConvertReading(std::int32_t raw, const ChannelMode &mode) {
  const long double r = raw;
  switch (mode.type) {
    case 0:
      return 0.0;
    case 1:
    case 2:
      return static_cast<double>(r * 0.001L);
    case 4:
      if (mode.unit == UnitTemperature) return NtcTemperature(static_cast<double>(r * 0.000001L));
      return static_cast<double>(r * 0.001L);
    case 3:
    case 5:
    case 7:
      return static_cast<double>(r * 0.000001L);
    case 6:
    case 8:
      return static_cast<double>(r * 0.00001L);
    default:
      return -1.0;
  }
}
