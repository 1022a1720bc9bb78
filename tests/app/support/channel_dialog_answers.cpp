/*
 * Fills in a ChannelSettingsDialog with clicks: Choose sets one channel's main mode, its sub mode
 * and its wiring, and SaveChoices wraps four such choices into a ModalScript action that fills
 * channels 1 to 4 and then presses the save button.
 */
#include "channel_dialog_answers.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "windows/channel_settings_dialog.h"

void Choose(ChannelSettingsDialog &dialog, int channel, const ChannelChoice &choice) {
  const ChannelSettingsDialog::Channel &c = dialog.ChannelControls(channel);
  QRadioButton *main = choice.main == MainMode::Temperature  ? c.temp
                       : choice.main == MainMode::Resistance ? c.rez
                       : choice.main == MainMode::Voltage    ? c.volt
                                                             : c.off;
  main->click();
  if (choice.main == MainMode::Off) return;
  // Indexed by the SubMode value, so this order must follow the enum: Pt100 (0) clicks temp100 and
  // VoltDiff (6) clicks voltDiff.
  QRadioButton *sub[] = {c.temp100, c.temp1000,   c.tempTerm, c.rez375,
                         c.rez10k,  c.voltSingle, c.voltDiff};
  sub[static_cast<int>(choice.sub)]->click();
  if (choice.main == MainMode::Temperature) c.wire->setCurrentIndex(choice.fourWire ? 1 : 0);
}

ModalScript::Action SaveChoices(std::array<ChannelChoice, 4> choices) {
  return [choices](QWidget *w) {
    auto *dialog = dynamic_cast<ChannelSettingsDialog *>(w);
    ASSERT_NE(dialog, nullptr);
    for (int channel = 1; channel <= 4; ++channel) Choose(*dialog, channel, choices[channel - 1]);
    dialog->B_SaveCH->click();
  };
}
