// Filtering and conversion of raw words, and the platinum table.
#include "device/readings.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace qm207 {
namespace {

// The cases show the table's layout: entry k holds the micro-ohms for (k - 200) degrees, so t[0]
// is -200 C, t[200] is 0 C and t[1000] is 800 C, read as milli-Celsius. Anything below t[0] or
// above t[1000] gives no temperature. Between entries the value is interpolated and truncated, so
// one micro-ohm above t[199] gives -999, not -1000.
TEST(PlatinumTable, LookupEndsAndTruncation) {
  const auto &t = kPlatinumTable;
  struct Case {
    std::int64_t microOhms;
    std::optional<std::int32_t> milliCelsius;
  };
  const Case cases[] = {
      {t[0], -200000},
      {t[0] - 1, std::nullopt},
      {t[200], 0},
      {t[1000], 800000},
      {t[1000] + 1, std::nullopt},
      {t[1], -199000},
      // Just above -1 C: -999.997 is truncated toward zero.
      {t[199] + 1, -999},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TableTemperature(c.microOhms), c.milliCelsius) << "R = " << c.microOhms;
  }
}

TEST(PlatinumTable, RisesStrictlyAndMatchesTheEquationBetweenTheAnchors) {
  // A strictly rising table puts each resistance in at most one interval between neighbours, which
  // is what makes the lookup answer unambiguous.
  for (std::size_t k = 1; k < kPlatinumTable.size(); ++k) {
    ASSERT_LT(kPlatinumTable[k - 1], kPlatinumTable[k]) << k;
  }
  // Reference points of the IEC 60751 table (ohms at 100 ohms R0, to 0.01 ohm).
  EXPECT_NEAR(kPlatinumTable[100], 60256000, 5000);   // -100 C: 60.26 ohm
  EXPECT_NEAR(kPlatinumTable[300], 138506000, 5000);  // 100 C: 138.51 ohm
  EXPECT_NEAR(kPlatinumTable[700], 280978000, 5000);  // 500 C: 280.98 ohm
}

// Each of the four words is a different function of w0, so the expected result can be given for
// word 0 alone; handedOut marks a sample as already returned by an earlier read.
Sample S(std::int32_t w0, bool handedOut = false) {
  return Sample{{w0, w0 * 2, -w0, w0 + 7}, handedOut};
}

TEST(Filtering, PicksNewestMedianOrMiddleMean) {
  struct Case {
    const char *name;
    std::vector<std::int32_t> w0;  // oldest first
    bool filtered;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"unfiltered takes the newest", {5, 1, 9}, false, 9},
      {"three: median", {5, 1, 9}, true, 5},
      {"four: upper median", {1, 2, 3, 4}, true, 3},
      {"one", {-4}, true, -4},
      {"six: position 3", {60, 10, 50, 20, 40, 30}, true, 40},
      {"seven: mean of positions 1..5", {100, 1, 2, 3, 4, 5, -100}, true, 3},
      {"mean rounds to nearest, 2.6 -> 3", {0, 1, 2, 3, 7, 1000, -1000}, true, 3},
      {"mean rounds to nearest, 2.4 -> 2", {0, 1, 2, 3, 6, 1000, -1000}, true, 2},
      {"negative mean rounds to nearest, -2.6 -> -3", {0, -1, -2, -3, -7, 1000, -1000}, true, -3},
      {"negative mean, -2.2 -> -2", {0, -1, -2, -3, -5, 1000, -1000}, true, -2},
      {"fifteen: outliers ignored",
       {9, 9, 9, 9, 9, 10, 10, 10, 10, 10, -500, 900, 700, -800, 11},
       true,
       10},
  };
  for (const Case &c : cases) {
    std::vector<Sample> samples;
    for (std::int32_t v : c.w0) samples.push_back(S(v));
    const FilteredWords result = FilterSamples(samples, c.filtered);
    EXPECT_EQ(result.words[0], c.expected) << c.name;
    // None of these samples is marked as handed out, so the result must never be flagged as not
    // new.
    EXPECT_FALSE(result.notNew) << c.name;
  }
}

TEST(Filtering, WordsAreFilteredEachOnTheirOwn) {
  // Word 1 runs against word 0, so one sort order for all words would be wrong.
  const std::vector<Sample> samples = {{{1, 30, 0, 0}}, {{2, 20, 0, 0}}, {{3, 10, 0, 0}}};
  const FilteredWords result = FilterSamples(samples, true);
  EXPECT_EQ(result.words[0], 2);
  EXPECT_EQ(result.words[1], 20);
}

// Unfiltered, only the newest sample's flag counts. Filtered, the result is not new only when
// every sample has been handed out. An empty list counts as not new and yields all-zero words.
TEST(Filtering, NotNewFlag) {
  EXPECT_TRUE(FilterSamples(std::vector<Sample>{S(1, false), S(2, true)}, false).notNew);
  EXPECT_FALSE(FilterSamples(std::vector<Sample>{S(1, true), S(2, false)}, false).notNew);
  EXPECT_FALSE(FilterSamples(std::vector<Sample>{S(1, true), S(2, false)}, true).notNew);
  EXPECT_TRUE(FilterSamples(std::vector<Sample>{S(1, true), S(2, true)}, true).notNew);
  const FilteredWords empty = FilterSamples({}, true);
  EXPECT_TRUE(empty.notNew);
  EXPECT_EQ(empty.words, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
}

// The settings are the data type, the second-input flag, the wire count and the calibration in
// micro-ohms. For the resistance types the cases give R = calibration x (w3 - w2) / (w1 - w0);
// e.g. 100012345 x 2 / 7 truncates to 28574955. With 3 wires, w1 - w2 is added to the numerator:
// (50 + 150) / 200 gives 10^8, and 2 wires give 50 / 200, i.e. 25000000. PT1000 divides R by ten
// before the table lookup. High resistance divides the calibration by 1000. A reference difference
// that is not positive, or a negative sensor difference, gives nothing.
TEST(Conversion, EveryDataType) {
  const auto &t = kPlatinumTable;
  constexpr std::uint32_t kExact = 100000000;  // 100 ohm reference
  struct Case {
    const char *name;
    ConversionSettings settings;
    std::array<std::int32_t, 4> words;  // w0, w1, w2, w3
    std::optional<std::int32_t> expected;
  };
  const Case cases[] = {
      {"PT100 at 0 C: num = den", {1, false, 4, kExact}, {0, 1000000, 0, 1000000}, 0},
      {"PT100 at T[0]", {1, false, 4, kExact}, {0, 100000000, 0, t[0]}, -200000},
      {"PT100 at T[1000]", {1, false, 4, kExact}, {0, 100000000, 0, t[1000]}, 800000},
      {"PT100 one above T[1000]",
       {1, false, 4, kExact},
       {0, 100000000, 0, t[1000] + 1},
       std::nullopt},
      {"PT100 negative sensor reading", {1, false, 4, kExact}, {0, 1000, 0, -5}, std::nullopt},
      {"PT100 reference not positive", {1, false, 4, kExact}, {5, 5, 0, 5}, std::nullopt},
      {"PT100 reference reversed", {1, false, 4, kExact}, {6, 5, 0, 5}, std::nullopt},
      {"PT1000 at 0 C: num = 10 x den", {2, false, 4, kExact}, {0, 1000, 0, 10000}, 0},
      {"PT1000 reference not positive", {2, false, 4, kExact}, {0, 0, 0, 10}, std::nullopt},
      {"low resistance: R", {3, false, 4, kExact}, {0, 3, 0, 1}, 33333333},
      {"low resistance, uneven calibration", {3, false, 4, 100012345}, {0, 7, 0, 2}, 28574955},
      {"3 wires add w1 - w2", {3, false, 3, kExact}, {0, 200, 50, 100}, 100000000},
      {"2 wires do not", {3, false, 2, kExact}, {0, 200, 50, 100}, 25000000},
      {"high resistance: cal/1000 x num/den", {4, false, 4, kExact}, {0, 3, 0, 1}, 33333},
      {"high resistance keeps the calibration fraction",
       {4, false, 4, 100012345},
       {0, 1, 0, 1},
       100012},
      {"high resistance reference not positive", {4, false, 4, kExact}, {1, 0, 0, 1}, std::nullopt},
      {"differential high gain", {5, false, 4, 0}, {0, 0, 100, 100 + 5637135}, 2500000},
      {"differential high gain, negative truncates toward zero", {5, false, 4, 0}, {0, 0, 1, 0}, 0},
      {"differential low gain", {6, false, 4, 0}, {0, 0, -2684354, 0}, 2500000},
      {"single-ended high gain, first input", {7, false, 4, 0}, {0, 0, 7, 5637135}, 2500000},
      {"single-ended high gain, second input", {7, true, 4, 0}, {0, 0, -5637135, 7}, -2500000},
      {"single-ended low gain truncates", {8, false, 4, 0}, {0, 0, 0, 2684354}, 2499999},
      {"single-ended low gain, second input", {8, true, 4, 0}, {0, 0, -2684354, 0}, -2499999},
      {"off", {0, false, 4, kExact}, {0, 1, 0, 1}, std::nullopt},
      {"unknown type 9", {9, false, 4, kExact}, {0, 1, 0, 1}, std::nullopt},
      {"unknown type -1", {-1, false, 4, kExact}, {0, 1, 0, 1}, std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ConvertReading(c.settings, c.words), c.expected) << c.name;
  }
}

TEST(Conversion, ExtremeWordsNeitherOverflowNorWrap) {
  // Words far outside what a unit sends: no signed overflow; the result is the low 32 bits
  // of the truncated 64-bit value.
  const ConversionSettings differential{5, false, 4, 0};
  // Here w3 - w2 is 2^32 - 1, which is beyond int32, so the difference has to be taken in a wider
  // type. The expected value is the exact product in long double, truncated and then cut to 32
  // bits.
  const std::array<std::int32_t, 4> words{0, 0, INT32_MIN, INT32_MAX};
  const long double exact =
      (static_cast<long double>(INT32_MAX) - INT32_MIN) * 2500000.0L / 5637135.0L;
  EXPECT_EQ(
      ConvertReading(differential, words),
      static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(exact))));
}

}  // namespace
}  // namespace qm207
