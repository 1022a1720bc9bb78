// Readings as the tick converts and shows them.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <cstdint>

#include "measurement/acquisition.h"

namespace {

ChannelMode Mode(std::uint8_t type, const QString &unit = UnitNone) {
  ChannelMode mode;
  mode.type = type;
  mode.unit = unit;
  return mode;
}

TEST(ConvertReading, EveryDataType) {
  struct Case {
    std::uint8_t type;
    QString unit;
    std::int32_t raw;
    double expected;
  };
  const Case cases[] = {
      {0, UnitNone, 123456, 0.0},
      {1, UnitTemperature, 21500, 21.5},
      {1, UnitTemperature, -5000, -5.0},  // negative temperatures are values like any other
      {2, UnitTemperature, 100250, 100.25},
      {3, UnitResistance, 375000000, 375.0},
      {4, UnitResistance, 1000000, 1000.0},  // the 10 kOhm range, not a thermistor
      {5, UnitVoltage, 115000, 0.115},
      {6, UnitVoltage, 250000000, 2500.0},
      {7, UnitVoltage, -2000, -0.002},
      {8, UnitVoltage, 12345, 0.12345},
      {13, UnitNone, 21500, -1.0},  // the invalid-settings marker
      {9, UnitNone, 1, -1.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " raw " << c.raw);
    EXPECT_NEAR(ConvertReading(c.raw, Mode(c.type, c.unit)), c.expected,
                1e-12 * std::max(1.0, std::abs(c.expected)));
  }
}

TEST(ConvertReading, TheThermistorIsTypeFourWithTheTemperatureUnitExactly) {
  EXPECT_NEAR(ConvertReading(1000000, Mode(4, UnitTemperature)), 58.276, 0.0005);
  // Unit texts that only look alike are resistances.
  EXPECT_DOUBLE_EQ(ConvertReading(1000000, Mode(4, QString("\u00B0C"))), 1000.0);
  EXPECT_DOUBLE_EQ(ConvertReading(1000000, Mode(4, QString(" \u00B0C  "))), 1000.0);
}

TEST(NtcTemperature, FollowsThePolynomialWithItsSinglePrecisionCoefficients) {
  // The sum written out in the order of the fit, in extended precision: the constants are
  // doubles (the offset 0.1 too) except the two single-precision coefficients. The result must
  // match to the last bit; at raw 100077 an extended 0.1 would already change it.
  auto reference = [](double xd) {
    using E = long double;
    const E x = xd, x2 = x * x, x3 = x2 * x, x4 = x3 * x, x5 = x4 * x, x6 = x5 * x;
    const E sum = E(109.1426265835762) - E(66.33829867839813) * x + E(17.90122497081757) * x2 -
                  E(2.48284f) * x3 + E(0.1544966716319323) * x4 - E(0.00079207786f) * x5 -
                  E(0.0002320784551557154) * x6;
    return static_cast<double>(x * sum - E(0.1));
  };
  for (std::int32_t raw : {100000, 100077, 100116, 500000, 1000000, 2200000, 5000000, 10000000}) {
    SCOPED_TRACE(raw);
    const double x = static_cast<double>(raw * 0.000001L);
    EXPECT_EQ(NtcTemperature(x), reference(x));
    EXPECT_EQ(ConvertReading(raw, Mode(4, UnitTemperature)), reference(x));
  }
  // With double coefficients instead of the single-precision ones the result differs visibly
  // at large x: the constants matter.
  const double x = 10.0;
  const double withDoubles =
      x * (109.1426265835762 - 66.33829867839813 * x + 17.90122497081757 * x * x -
           2.48284 * x * x * x + 0.1544966716319323 * x * x * x * x -
           0.00079207786 * x * x * x * x * x - 0.0002320784551557154 * x * x * x * x * x * x) -
      0.1;
  EXPECT_GT(std::abs(NtcTemperature(x) - withDoubles), 1e-6);
}

TEST(FormatReading, GeneralFormatWithoutGrouping) {
  const QChar point = QLocale::system().decimalPoint().at(0);
  EXPECT_EQ(FormatReading(21.5), QString("21%1").arg(point) + "5");
  EXPECT_EQ(FormatReading(-5), "-5");
  EXPECT_EQ(FormatReading(0), "0");
  EXPECT_EQ(FormatReading(123456.25), QString("123456%1").arg(point) + "25");
  // At most 15 significant digits.
  const QString third = FormatReading(1.0 / 3.0);
  EXPECT_EQ(third.count('3'), 15) << third.toStdString();
}

TEST(TimeLimitReached, OnlyAPositiveLimitStops) {
  EXPECT_TRUE(TimeLimitReached(10, 10));
  EXPECT_TRUE(TimeLimitReached(10, 10.4));
  EXPECT_FALSE(TimeLimitReached(10, 9.6));
  EXPECT_FALSE(TimeLimitReached(0, 1e9));
  EXPECT_FALSE(TimeLimitReached(-1, 1e9));
}

}  // namespace
