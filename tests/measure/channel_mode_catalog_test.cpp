// The named channel modes: what each sends and records. The window's choices are checked by
// the channel-settings tests; here the choices only the command line offers.
#include "measure/channel_mode_catalog.h"

#include <gtest/gtest.h>

namespace {

TEST(ChannelModeCatalog, ModesBeyondTheWindowFollowItsTexts) {
  struct Case {
    const char *name;
    int channel;
    std::int16_t wires;
    std::uint8_t type;
    std::int16_t sentWires;
    QString unit;
    const char *description;
  };
  const Case cases[] = {
      {"mv115-se", 2, 4, 7, 4, UnitVoltage,
       "CH_2: Pomiar napięcia, tryb single-ended input, zakres 0 - 115 mV"},
      {"mv115-diff", 4, 2, 5, 4, UnitVoltage,  // voltage ignores a wire count
       "CH_4: Pomiar napięcia, tryb differential input, zakres 0 - 115 mV"},
      {"pt1000", 3, 3, 2, 3, UnitTemperature, "CH_3: Pomiar temperatury, PT1000 (3-przewodowy)"},
      {"ohm375", 1, 2, 3, 2, UnitResistance,
       "CH_1: Pomiar rezystancji, zakres 0 - 375 Ohm (2-przewodowy)"},
      {"ohm10k", 1, 4, 4, 4, UnitResistance, "CH_1: Pomiar rezystancji, zakres 0 - 10k Ohm "},
      {"ntc", 2, 4, 4, 4, UnitTemperature, "CH_2: Pomiar temperatury,termistor NTC,(4-przewodowy)"},
      {"off", 3, 4, 0, 0, UnitNone, "CH_3: wyłączony"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ChannelModeKind *kind = FindChannelModeKind(c.name);
    ASSERT_NE(kind, nullptr);
    const ChannelMode mode = MakeChannelMode(*kind, c.channel, c.wires);
    EXPECT_EQ(mode.type, c.type);
    EXPECT_EQ(mode.wires, c.sentWires);
    EXPECT_EQ(mode.unit, c.unit);
    EXPECT_EQ(mode.description, QString::fromUtf8(c.description));
  }
  EXPECT_EQ(FindChannelModeKind("PT100"), nullptr);  // names are exact
}

}  // namespace
