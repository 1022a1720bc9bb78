/*
 * Keeps the fixed table of channel modes that users choose by name and turns one entry into a
 * channel-table record. The table is built once and returned by reference, so the pointers
 * FindChannelModeKind hands out stay valid for the program's life. MakeChannelMode decides the
 * wire count from the entry's Wires rule, then builds the description from "CH_<n>", the entry's
 * text and, where the rule asks, a wire suffix.
 */
#include "measure/channel_mode_catalog.h"

#include <array>

namespace {
using Wires = ChannelModeKind::Wires;

// The descriptions are the window's, stored exactly as it stores them (its spelling and
// trailing blanks included): project files and users know them so. The 115 mV ranges, which the
// window does not offer, follow their pattern.
const std::array<ChannelModeKind, 10> &Kinds() {
  static const std::array<ChannelModeKind, 10> kinds{{
      {"pt100", 1, Wires::Named, &UnitTemperature, ": Pomiar temperatury, PT100 ",
       "PT100 platinum sensor, degrees Celsius"},
      {"pt1000", 2, Wires::Named, &UnitTemperature, ": Pomiar temperatury, PT1000 ",
       "PT1000 platinum sensor, degrees Celsius"},
      {"ntc", 4, Wires::Named, &UnitTemperature, ": Pomiar temperatury,termistor NTC,",
       "NTC thermistor, degrees Celsius"},
      {"ohm375", 3, Wires::NamedUnlessFour, &UnitResistance,
       ": Pomiar rezystancji, zakres 0 - 375 Ohm ", "resistance 0 - 375 Ohm"},
      {"ohm10k", 4, Wires::NamedUnlessFour, &UnitResistance,
       ": Pomiar rezystancji, zakres 0 - 10k Ohm ", "resistance 0 - 10 kOhm"},
      {"mv-se", 8, Wires::Fixed, &UnitVoltage, ": Pomiar napi\u0119cia, tryb single-ended input",
       "single-ended voltage 0 - 2500 mV"},
      {"mv-diff", 6, Wires::Fixed, &UnitVoltage, ": Pomiar napi\u0119cia, tryb diffefential input",
       "differential voltage 0 - 2500 mV"},
      {"mv115-se", 7, Wires::Fixed, &UnitVoltage,
       ": Pomiar napi\u0119cia, tryb single-ended input, zakres 0 - 115 mV",
       "single-ended voltage 0 - 115 mV"},
      {"mv115-diff", 5, Wires::Fixed, &UnitVoltage,
       ": Pomiar napi\u0119cia, tryb differential input, zakres 0 - 115 mV",
       "differential voltage 0 - 115 mV"},
      {"off", 0, Wires::None, &UnitNone, ": wy\u0142\u0105czony", "channel switched off"},
  }};
  return kinds;
}
}  // namespace

std::span<const ChannelModeKind> ChannelModeKinds() {
  return Kinds();
}

// Linear, case-sensitive exact match over all ten entries; an unknown name gives nullptr.
const ChannelModeKind *FindChannelModeKind(std::string_view name) {
  for (const ChannelModeKind &kind : Kinds())
    if (kind.name == name) return &kind;
  return nullptr;
}

ChannelMode MakeChannelMode(const ChannelModeKind &kind, int channel, std::int16_t wires) {
  ChannelMode mode;
  mode.type = kind.type;
  // The caller's wires are taken only for temperature and resistance kinds and are not checked
  // here: pt100 with 3 gives 3, mv-se with 2 gives 4, and off gives 0.
  mode.wires = kind.choosesWires() ? wires : kind.wires == Wires::Fixed ? 4 : 0;
  mode.unit = *kind.unit;
  // For channel 2, pt100 and 4 wires this gives "CH_2: Pomiar temperatury, PT100 " and, after the
  // suffix below, "CH_2: Pomiar temperatury, PT100 (4-przewodowy)".
  mode.description =
      QStringLiteral("CH_%1").arg(channel) +
      QString::fromUtf8(kind.description.data(), static_cast<qsizetype>(kind.description.size()));
  // ohm375 with 4 wires gets no suffix, while ohm375 with 2 wires gets "(2-przewodowy)".
  if (kind.wires == Wires::Named || (kind.wires == Wires::NamedUnlessFour && mode.wires != 4))
    mode.description += QStringLiteral("(%1-przewodowy)").arg(mode.wires);
  return mode;
}
