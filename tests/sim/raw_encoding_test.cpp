// The unit's encoding of physical values, read back by a host-side decoder written from the
// published rules: the words must carry 29 bits and give back trunc(value) in the host's unit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/conversion_packet.h"
#include "common/raw_words.h"
#include "common/signal_source.h"
#include "host_side_decoder.h"

namespace qm207::sim {
namespace {

using testing::host_packet;
using testing::host_value;

// The calibration word most cases use as the exact reference; other values such as 100250000 stand
// for another reference resistance.
constexpr std::uint32_t kExact100Ohm = 100000000;

// Encodes, packs into a packet, unpacks and converts as a host would.
std::optional<std::int32_t> round_trip(int type, double value, double second, std::uint32_t cal,
                                       int wires, bool second_input = false) {
  // The reading goes into packet slot 2, and the host reports it as channel 3; the check below
  // pins that offset.
  const RawWords words = encode_reading(type, value, second, cal, wires);
  const ConversionPacket packet = make_conversion_packet(2, words, 0x0B);
  const auto sample = host_packet(std::vector<std::uint8_t>(packet.begin(), packet.end()));
  // No sample means the host could not turn the packet into a value; callers compare this to
  // std::nullopt.
  if (!sample) return std::nullopt;
  EXPECT_EQ(sample->channel, 3);
  // `second_input` makes the host read the second value; the cases ask for it only for types 7 and
  // 8.
  return host_value(type, sample->words, cal, wires, second_input);
}

// `expected_second` keeps its 0 default for types 1 to 6, where it is never checked.
struct Case {
  int type;
  double value;
  double second;
  std::uint32_t cal;
  int wires;
  std::int32_t expected;
  std::int32_t expected_second = 0;
};

// Scales follow from the cases: types 1 and 2 in thousandths of a degree, 3 in millionths of an
// ohm, 4 in thousandths, 5 and 7 ×10^6, 6 and 8 ×10^5. Truncation goes toward zero: -0.0004 gives
// 0, and -1000.001 gives -100000100.
TEST(RawEncoding, HostReadsBackTheValueInItsUnit) {
  const Case cases[] = {
      {1, 25.0, 0, kExact100Ohm, 4, 25000},
      {1, 0.0, 0, kExact100Ohm, 2, 0},
      {1, -50.25, 0, kExact100Ohm, 4, -50250},
      {1, -0.0004, 0, kExact100Ohm, 4, 0},
      {1, 799.5, 0, kExact100Ohm, 4, 799500},
      {1, -199.9, 0, kExact100Ohm, 4, -199900},
      {1, 25.0, 0, kExact100Ohm, 3, 25000},    // 3 wires: the host adds w1 - w2
      {1, 37.125, 0, 100250000, 4, 37125},     // another reference resistance
      {2, 100.5, 0, kExact100Ohm, 4, 100500},  // 1000 ohm sensor
      {2, -38.123, 0, 99990000, 3, -38123},
      {3, 110.123456, 0, kExact100Ohm, 4, 110123456},  // micro-ohms
      {3, 0.5, 0, kExact100Ohm, 2, 500000},
      {3, 350.25, 0, 100100000, 3, 350250000},
      {4, 2500.5, 0, kExact100Ohm, 4, 2500500},  // milli-ohms
      {4, 10000.0, 0, kExact100Ohm, 3, 10000000},
      {5, 12.345, 0, kExact100Ohm, 4, 12345000},  // nanovolts at high gain
      {5, -7.5, 0, kExact100Ohm, 4, -7500000},
      {5, 115.0, 0, kExact100Ohm, 4, 115000000},  // the ends of the range
      {5, -115.0, 0, kExact100Ohm, 4, -115000000},
      {6, -1000.001, 0, kExact100Ohm, 4, -100000100},  // 10 nV steps at low gain
      {6, 2500.0, 0, kExact100Ohm, 4, 250000000},
      {6, -2500.0, 0, kExact100Ohm, 4, -250000000},
      {7, 1.5, 2.5, kExact100Ohm, 4, 1500000, 2500000},
      {7, -115.0, 115.0, kExact100Ohm, 4, -115000000, 115000000},
      {8, -0.25, 2499.999, kExact100Ohm, 4, -25000, 249999900},
      {8, -2500.0, 0.0, kExact100Ohm, 4, -250000000, 0},
      {8, 1953.125, 0.0, kExact100Ohm, 4, 195312500, 0},  // counts land exactly on a whole value
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " value " << c.value << " wires "
                                      << c.wires << " cal " << c.cal);
    EXPECT_EQ(round_trip(c.type, c.value, c.second, c.cal, c.wires), c.expected);
    // Only types 7 and 8 carry a second value, so only they get a second round trip.
    if (c.type >= 7) {
      EXPECT_EQ(round_trip(c.type, c.value, c.second, c.cal, c.wires, true), c.expected_second);
    }
  }
}

// Random values inside each type's usual range, with random calibration words and wire counts,
// must come back as trunc(value × scale).
TEST(RawEncoding, RandomValuesRoundTripExactlyOverTheUsualRanges) {
  struct Range {
    int type;
    double low, high, scale;
  };
  const Range ranges[] = {{1, -199.0, 799.0, 1e3}, {2, -199.0, 799.0, 1e3},
                          {3, 0.0, 1000.0, 1e6},   {4, 0.0, 50000.0, 1e3},
                          {5, -115.0, 115.0, 1e6}, {6, -2500.0, 2500.0, 1e5},
                          {7, -115.0, 115.0, 1e6}, {8, -2500.0, 2500.0, 1e5}};
  // The fixed seed makes every run draw the same values.
  std::mt19937_64 random(20240607);
  for (const Range &range : ranges) {
    std::uniform_real_distribution<double> pick(range.low, range.high);
    std::uniform_int_distribution<std::uint32_t> cal(99000000, 101000000);
    std::uniform_int_distribution<int> wires(2, 4);
    for (int i = 0; i < 400; ++i) {
      // The value is rounded to the grid and then moved 0.3 of a step up, keeping it off a whole
      // count so rounding error cannot flip the truncation. For scale 1e3, 25.1234 becomes 25.1233
      // and is expected as 25123; -10.1234 becomes -10.1227 and is expected as -10122.
      const double value = std::round(pick(random) * range.scale) / range.scale + 0.3 / range.scale;
      const std::uint32_t c = cal(random);
      const int w = wires(random);
      const auto expected = static_cast<std::int32_t>(std::trunc(value * range.scale));
      // The same value is passed as both value and second, so types 7 and 8 test their second
      // field with it too. ASSERT stops at the first mismatch.
      ASSERT_EQ(round_trip(range.type, value, value, c, w), expected)
          << "type " << range.type << " value " << value << " cal " << c << " wires " << w;
    }
  }
}

// Outside the conversion table the host gets no value: 850 for type 1 and -210 for type 2.
TEST(RawEncoding, TemperaturesOffTheTableGiveNoValue) {
  EXPECT_EQ(round_trip(1, 850.0, 0, kExact100Ohm, 4), std::nullopt);
  EXPECT_EQ(round_trip(2, -210.0, 0, kExact100Ohm, 4), std::nullopt);
  // The ends of the table stay readable, within one thousandth of a degree.
  EXPECT_NEAR(*round_trip(1, 800.0, 0, kExact100Ohm, 4), 800000, 1);
  EXPECT_NEAR(*round_trip(1, -200.0, 0, kExact100Ohm, 4), -200000, 1);
}

// Each word must encode to its bytes, and the host must decode those bytes back to the same word.
TEST(RawEncoding, WordsUseTheMarkingOfByteOne) {
  struct WordCase {
    std::int32_t word;
    std::array<std::uint8_t, 4> bytes;
  };
  const WordCase cases[] = {
      {0, {0x20, 0x00, 0x00, 0x00}},           {-1, {0x0F, 0xFF, 0xFF, 0xFF}},
      {kRawWordMax, {0x3F, 0xFF, 0xFF, 0xFF}}, {kRawWordMin, {0x00, 0x00, 0x00, 0x00}},
      {0x01234567, {0x21, 0x23, 0x45, 0x67}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(encode_raw_word(c.word), c.bytes) << c.word;
    EXPECT_EQ(testing::host_word(c.bytes.data()), c.word);
  }
  // One step past either end of the word range throws instead of wrapping.
  EXPECT_THROW(encode_raw_word(kRawWordMax + 1), std::out_of_range);
  EXPECT_THROW(encode_raw_word(kRawWordMin - 1), std::out_of_range);
}

// A 4-wire reading decoded with the 3-wire sum must give a different value, so a host that uses
// the wrong rule reads something visibly wrong.
TEST(RawEncoding, FourWireResistanceKeepsALargeLeadTermSoAWrongThreeWireSumShows) {
  // A host that adds w1 - w2 although the sensor has 4 wires must read something else.
  const RawWords words = encode_reading(3, 100.0, 0, kExact100Ohm, 4);
  EXPECT_NE(host_value(3, words, kExact100Ohm, 3), host_value(3, words, kExact100Ohm, 4));
}

// The source starting at 10.0 with second value -5.0 moves at 2.0 per second, as the expected
// values show: after 1500 ms, 10 + 3 = 13 and -5 + 3 = -2.
TEST(SignalSource, DriftsFromWhenItWasSetAndNoiseStaysWithinItsBound) {
  const auto since = SignalSource::Clock::now();
  std::mt19937_64 random(7);
  const SignalSource drifting({InputKind::single_ended, 4, 10.0, -5.0, 2.0, 0.0}, since);
  const InstantValue later = drifting.at(since + std::chrono::milliseconds(1500), random);
  EXPECT_DOUBLE_EQ(later.value, 13.0);
  EXPECT_DOUBLE_EQ(later.second_value, -2.0);

  // Sampled at `since`, so there is no drift; each value must stay within 0.5 of 25, and a spread
  // above 0.8 shows the noise uses most of that bound.
  const SignalSource noisy({InputKind::platinum, 4, 25.0, 0.0, 0.0, 0.5}, since);
  double low = 25.0, high = 25.0;
  for (int i = 0; i < 1000; ++i) {
    const double v = noisy.at(since, random).value;
    ASSERT_LE(std::fabs(v - 25.0), 0.5);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_GT(high - low, 0.8) << "the noise spans its bound";
  // The same seed gives the same values.
  std::mt19937_64 a(3), b(3);
  // The value depends only on the generator's state: two generators with the same seed give equal
  // values.
  EXPECT_EQ(noisy.at(since, a).value, noisy.at(since, b).value);
}

}  // namespace
}  // namespace qm207::sim
