// The channel table: what each of the four channels measures, as the channel-settings dialog
// chose it or a project file named it. Read by the main window, the acquisition tick, the
// project file and the project information window.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

// Data type stored for a channel whose dialog selection is incomplete; never sent to the unit.
inline constexpr std::uint8_t InvalidSettings = 13;

// Unit texts, stored exactly (blanks included): the tick tells an NTC thermistor from the
// 0 - 10 kOhm range, which share data type 4, only by the temperature unit text.
inline const QString UnitTemperature = QStringLiteral(" \u00B0C ");
inline const QString UnitResistance = QStringLiteral("Ohm ");
inline const QString UnitVoltage = QStringLiteral(" mV ");
inline const QString UnitNone = QStringLiteral("----");

struct ChannelMode {
  std::uint8_t type = 0;   // data type passed to UsbQm207SetChannel (0 = off), or InvalidSettings
  std::int16_t wires = 0;  // 2 or 4; 0 when off or invalid
  QString description;     // one line, e.g. "CH_1: Pomiar temperatury, PT100 (4-przewodowy)"
  QString unit;            // UnitTemperature, UnitResistance, UnitVoltage or UnitNone

  bool enabled() const { return type != 0; }
};

// Index = channel number - 1.
using ChannelModes = std::array<ChannelMode, 4>;
