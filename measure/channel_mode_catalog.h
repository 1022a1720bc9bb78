// The channel modes a user can choose, by name: what each sends to the unit (data type, wire
// count) and what the channel table records for it (unit text, description). The
// channel-settings window offers pt100 to mv-diff and off; the command-line tool all of them,
// the library's 115 mV ranges included.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "measure/channel_mode.h"

struct ChannelModeKind {
  enum class Wires {
    Named,            // temperature: the description always names the wire count
    NamedUnlessFour,  // resistance: only a count other than the usual 4 is named
    Fixed,            // voltage: always sent with 4 wires
    None,             // off: 0 wires
  };

  std::string_view name;  // "pt100", "mv115-diff", ...
  std::uint8_t type;      // data type for UsbQm207SetChannel
  Wires wires;
  const QString *unit;           // UnitTemperature, UnitResistance, UnitVoltage or UnitNone
  std::string_view description;  // UTF-8, follows "CH_<n>" in the record's description
  std::string_view summary;      // a short English explanation for help texts

  // 2, 3 or 4 wires can be chosen.
  bool choosesWires() const { return wires == Wires::Named || wires == Wires::NamedUnlessFour; }
};

// Every kind: the window's, then the 115 mV ranges, then off.
std::span<const ChannelModeKind> ChannelModeKinds();
// The kind of that name, or nullptr.
const ChannelModeKind *FindChannelModeKind(std::string_view name);

// The channel table's record for channel 1..4 measuring `kind` with `wires` (2, 3 or 4; used
// only where the kind chooses wires). The window's choices get the window's texts.
ChannelMode MakeChannelMode(const ChannelModeKind &kind, int channel, std::int16_t wires);
