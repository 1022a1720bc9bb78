// Answers to the channel settings dialog as a user gives them: clicks on its buttons, found
// through the dialog's own channel controls.
#pragma once

#include <array>

#include "modal_script.h"

class ChannelSettingsDialog;

// What a user picks for one channel in the channel dialog.
enum class MainMode { Temperature, Resistance, Voltage, Off };
enum class SubMode { Pt100, Pt1000, Ntc, Ohm375, Ohm10k, VoltSingle, VoltDiff };
struct ChannelChoice {
  MainMode main = MainMode::Off;
  SubMode sub = SubMode::Pt100;
  bool fourWire = true;
};

// Picks `choice` for channel 1..4 with clicks, as a user would.
void Choose(ChannelSettingsDialog &dialog, int channel, const ChannelChoice &choice);
// Answers the channel dialog: picks the four choices and presses "Zatwierdź".
ModalScript::Action SaveChoices(std::array<ChannelChoice, 4> choices);
