// The channel settings dialog against a simulated unit: every row of the mode table, the invalid
// selections, the failures the library reports, cancel, and both languages.
#include "windows/channel_settings_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "measurement/acquisition.h"
#include "measurement_fixture.h"
#include "screenshot.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"

namespace {

// The connection is tested (opened) in SetUp, so the dialog's library calls reach the simulated
// unit; the dialog is built without a main window, so window_ stays empty and TearDown skips its
// window branch.
class ChannelSettingsDialogTest : public MeasurementTest {
 protected:
  void SetUp() override {
    MeasurementTest::SetUp();
    ASSERT_TRUE(connection_.testConnection());
    dialog_ = std::make_unique<ChannelSettingsDialog>(measurement_, connection_);
  }
  void TearDown() override {
    // The dialog goes before the base TearDown resets the call hooks and destroys the unit.
    dialog_.reset();
    MeasurementTest::TearDown();
  }
  // Presses "Zatwierdź" with `script` answering the messages it shows.
  void Save(ModalScript &script) {
    // click() runs the save at once; any message window it shows is modal, and the script's poller
    // answers it inside that window's loop.
    dialog_->B_SaveCH->click();
    ExpectDone(script);
  }
  std::unique_ptr<ChannelSettingsDialog> dialog_;
};

const QString kDeg = UnitTemperature;

TEST_F(ChannelSettingsDialogTest, EveryValidRowSendsItsModeAndStoresItsTexts) {
  struct Row {
    int channel;
    ChannelChoice choice;
    int type, wires;
    QString unit, description;
  };
  // Each row gives the channel, the choice, the data type and wire count expected in the single
  // set-channel call, and the unit and description stored. Example: Pt1000 2-wire on channel 4
  // goes out as type 2 with 2 wires.
  const Row rows[] = {
      {1,
       {MainMode::Temperature, SubMode::Pt100, true},
       1,
       4,
       kDeg,
       "CH_1: Pomiar temperatury, PT100 (4-przewodowy)"},
      {2,
       {MainMode::Temperature, SubMode::Pt100, false},
       1,
       2,
       kDeg,
       "CH_2: Pomiar temperatury, PT100 (2-przewodowy)"},
      {3,
       {MainMode::Temperature, SubMode::Pt1000, true},
       2,
       4,
       kDeg,
       "CH_3: Pomiar temperatury, PT1000 (4-przewodowy)"},
      {4,
       {MainMode::Temperature, SubMode::Pt1000, false},
       2,
       2,
       kDeg,
       "CH_4: Pomiar temperatury, PT1000 (2-przewodowy)"},
      {1,
       {MainMode::Temperature, SubMode::Ntc, true},
       4,
       4,
       kDeg,
       "CH_1: Pomiar temperatury,termistor NTC,(4-przewodowy)"},
      {3,
       {MainMode::Temperature, SubMode::Ntc, false},
       4,
       2,
       kDeg,
       "CH_3: Pomiar temperatury,termistor NTC,(2-przewodowy)"},
      {2,
       {MainMode::Resistance, SubMode::Ohm375},
       3,
       4,
       UnitResistance,
       "CH_2: Pomiar rezystancji, zakres 0 - 375 Ohm "},
      {3,
       {MainMode::Resistance, SubMode::Ohm10k},
       4,
       4,
       UnitResistance,
       "CH_3: Pomiar rezystancji, zakres 0 - 10k Ohm "},
      // Voltage goes out with 4 wires whatever the hidden wire list says.
      {4,
       {MainMode::Voltage, SubMode::VoltSingle, false},
       8,
       4,
       UnitVoltage,
       QString::fromUtf8("CH_4: Pomiar napięcia, tryb single-ended input")},
      {1,
       {MainMode::Voltage, SubMode::VoltDiff},
       6,
       4,
       UnitVoltage,
       QString::fromUtf8("CH_1: Pomiar napięcia, tryb diffefential input")},
      {2, {MainMode::Off}, 0, 0, UnitNone, QString::fromUtf8("CH_2: wyłączony")},
  };
  // The rows share one dialog and reuse channels 1 to 4; sent_ is cleared first, so only the row's
  // own call is compared.
  for (const Row &row : rows) {
    SCOPED_TRACE(row.description.toStdString());
    sent_.clear();
    Choose(*dialog_, row.channel, row.choice);
    ASSERT_TRUE(dialog_->ConfigureChannel(row.channel));
    EXPECT_EQ(sent_, (std::vector<SentChannel>{{row.channel, row.type, row.wires}}));
    // Status 0 is the library's success.
    EXPECT_EQ(connection_.lastStatus(), 0u);
    // Channel numbers start at 1 and the modes are indexed from 0.
    const ChannelMode &mode = measurement_.channelModes()[row.channel - 1];
    EXPECT_EQ(mode.type, row.type);
    EXPECT_EQ(mode.wires, row.wires);
    EXPECT_EQ(mode.unit, row.unit);
    EXPECT_EQ(mode.description, row.description);
  }
  // The unit converts what was enabled last: channel 1 differential (odd types set the gain bit).
  EXPECT_TRUE(Unit().wait_until([](const auto &seen) { return (seen.current_mask & 0x01) != 0; },
                                std::chrono::seconds(2)));
}

TEST_F(ChannelSettingsDialogTest, AllOffSavesAndCloses) {
  // A script with no steps: any window the save opened would be recorded as unexpected.
  ModalScript script;
  Save(script);
  // A fresh dialog has every channel off, so all four go out as type 0 with 0 wires, in channel
  // order.
  EXPECT_EQ(sent_, (std::vector<SentChannel>{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(measurement_.channelModes()[i].description,
              QString::fromUtf8("CH_%1: wyłączony").arg(i + 1));
    EXPECT_EQ(measurement_.channelModes()[i].unit, UnitNone);
    EXPECT_FALSE(measurement_.channelModes()[i].enabled());
  }
  EXPECT_EQ(dialog_->SettingsSaved(), 1);
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
}

TEST_F(ChannelSettingsDialogTest, AMainModeWithoutItsSubModeIsRefusedWithItsDescription) {
  struct Case {
    int channel;
    MainMode main;
    SubMode staleSub;  // a sub-mode of another main mode, still checked
    QString unit, message;
  };
  const Case cases[] = {
      {1, MainMode::Temperature, SubMode::Ohm375, UnitNone,
       "Niepoprawne ustawienia trybu pomiaru temperatury dla CH_1"},
      {2, MainMode::Temperature, SubMode::VoltDiff, "---",  // channel 2's three dashes
       "Niepoprawne ustawienia trybu pomiaru temperatury dla CH_2"},
      {3, MainMode::Resistance, SubMode::Pt100, UnitNone,
       "Niepoprawne ustawienia trybu pomiaru rezystancji dla CH_3"},
      {4, MainMode::Voltage, SubMode::Ntc, UnitNone,
       QString::fromUtf8("Niepoprawne ustawienia trybu pomiaru napięcia dla CH_4")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    // A fresh dialog per case keeps the selections of the case before from carrying over; after
    // the swap the old dialog is held in `fresh` and destroyed at the end of the iteration.
    auto fresh = std::make_unique<ChannelSettingsDialog>(measurement_, connection_);
    dialog_.swap(fresh);
    // Earlier channels off and accepted; the case's channel picks its sub-mode under another
    // main mode, then switches main mode.
    const MainMode owner = c.staleSub <= SubMode::Ntc      ? MainMode::Temperature
                           : c.staleSub <= SubMode::Ohm10k ? MainMode::Resistance
                                                           : MainMode::Voltage;
    // The sub-mode is checked under its own main mode first; switching the main mode afterwards
    // leaves it checked, since a main mode picks no sub-mode.
    Choose(*dialog_, c.channel, {owner, c.staleSub});
    Choose(*dialog_, c.channel, {c.main, c.staleSub});
    // Cleared after the choices, so only calls made by the save are counted.
    sent_.clear();
    ModalScript script;
    script.Expect("MessageForm", script.Message());
    Save(script);
    EXPECT_EQ(script.messages, QStringList{c.message});
    const ChannelMode &mode = measurement_.channelModes()[c.channel - 1];
    EXPECT_EQ(mode.type, InvalidSettings);
    EXPECT_EQ(mode.wires, 0);
    EXPECT_EQ(mode.unit, c.unit);
    EXPECT_EQ(mode.description, c.message);
    // Channels before it were sent; it and the ones after were not.
    EXPECT_EQ(static_cast<int>(sent_.size()), c.channel - 1);
    EXPECT_EQ(dialog_->SettingsSaved(), 0);
  }
}

TEST_F(ChannelSettingsDialogTest, SubModesAreOneGroupAndMainModesShowTheirFrames) {
  // ChannelControls numbers channels from 1.
  const ChannelSettingsDialog::Channel &c = dialog_->ChannelControls(1);
  const ChannelSettingsDialog::Channel &other = dialog_->ChannelControls(2);
  auto shown = [](QWidget *w) { return !w->isHidden(); };
  // A fresh channel is off, with PT100 and 4-wire already selected in the hidden frames.
  EXPECT_TRUE(c.off->isChecked());
  EXPECT_TRUE(c.temp100->isChecked());
  EXPECT_EQ(c.wire->currentText(), "4-wire");
  EXPECT_FALSE(shown(c.tempFrame) || shown(c.rezFrame) || shown(c.voltFrame));

  c.rez->click();
  EXPECT_TRUE(shown(c.rezFrame));
  EXPECT_FALSE(shown(c.tempFrame) || shown(c.voltFrame));
  EXPECT_TRUE(c.temp100->isChecked()) << "a main mode picks no sub-mode";
  c.rez10k->click();
  EXPECT_FALSE(c.temp100->isChecked()) << "sensor and range buttons exclude each other";
  c.voltDiff->click();
  EXPECT_FALSE(c.rez10k->isChecked());
  c.temp->click();
  EXPECT_TRUE(shown(c.tempFrame) && shown(c.wire));
  EXPECT_FALSE(shown(c.rezFrame));
  c.off->click();
  EXPECT_FALSE(shown(c.tempFrame) || shown(c.rezFrame) || shown(c.voltFrame));
  EXPECT_TRUE(other.off->isChecked() && other.temp100->isChecked()) << "channels are independent";
  // Each channel's caption is compared exactly as the dialog sets it, so channels 3 and 4 differ
  // in form.
  EXPECT_EQ(dialog_->ChannelControls(3).info->text(), "CH3");
  EXPECT_EQ(dialog_->ChannelControls(4).info->text(), "CH_4");
  EXPECT_EQ(dialog_->ChannelControls(2).mainFrame->objectName(), "RG_CHust20");
  EXPECT_NE(dialog_->findChild<QRadioButton *>("RB_CH4voltSingle"), nullptr);
  c.temp->click();
  // Temperature is selected again so the picture shows a frame.
  SaveScreenshotIfAsked(*dialog_, "channel-settings");
}

TEST_F(ChannelSettingsDialogTest, AUnitThatStopsAnsweringAtChannelThreeKeepsThePreviousRecords) {
  // The library reports lost contact at the next reading, not while setting a channel; the unit
  // is played through the calls here, everything else is real.
  UnitCalls &calls = unitCalls();
  // Here `real` is SetUp's recorder, so channels 1, 2 and 4 are still recorded; channel 3 is
  // recorded by hand and answered with status 7 without reaching the library.
  calls.setChannel = [this, real = calls.setChannel](std::int16_t h, std::int32_t channel,
                                                     std::int32_t type, std::int16_t wires) {
    if (channel == 3) {
      sent_.push_back({channel, type, wires});
      return 7u;
    }
    return real(h, channel, type, wires);
  };
  // The descriptions and the saved flag are set beforehand to show what a failed save leaves
  // alone.
  ChannelModes &modes = measurement_.channelModes();
  modes[2].description = "before 3";
  modes[3].description = "before 4";
  dialog_->SetSettingsSaved(1);
  for (int channel = 1; channel <= 4; ++channel)
    Choose(*dialog_, channel, {MainMode::Temperature, SubMode::Pt100});

  ModalScript script;
  script.Expect("MessageForm", script.Message());
  Save(script);
  EXPECT_EQ(script.messages, QStringList{NoResponseMessage});
  EXPECT_EQ(connection_.lastStatus(), 7u);
  // Channels 1 and 2 were stored before the failure at 3; channel 4 was never sent, hence three
  // entries.
  EXPECT_EQ(modes[0].description, "CH_1: Pomiar temperatury, PT100 (4-przewodowy)");
  EXPECT_EQ(modes[1].type, 1);
  EXPECT_EQ(modes[2].description, "before 3");
  EXPECT_EQ(modes[3].description, "before 4");
  EXPECT_EQ(sent_.size(), 3u);
  EXPECT_EQ(dialog_->SettingsSaved(), 1) << "a failed save leaves the flag as it was";
}

TEST_F(ChannelSettingsDialogTest, AnyOtherStatusShowsItsNumberOnly) {
  connection_.setHandle(0);  // names no open unit: the library answers 12
  ModalScript script;
  script.Expect("MessageForm", script.Message());
  Save(script);
  // Any other status is shown only as its decimal number.
  EXPECT_EQ(script.messages, QStringList{"12"});
  EXPECT_EQ(connection_.lastStatus(), 12u);
  // The save fails at channel 1, so no description is written.
  EXPECT_EQ(measurement_.channelModes()[0].description, QString());
}

TEST_F(ChannelSettingsDialogTest, CancelSendsNothingAndKeepsTheSelections) {
  {
    ModalScript script;
    // The action runs inside ShowModal's loop: channel 2 is changed, then the dialog is cancelled.
    script.Expect("CHannelSetting", [](QWidget *w) {
      auto *d = dynamic_cast<ChannelSettingsDialog *>(w);
      Choose(*d, 2, {MainMode::Resistance, SubMode::Ohm10k});
      d->B_AnulujCH->click();
    });
    dialog_->ShowModal();
    ExpectDone(script);
  }
  {
    // The same dialog is shown again, so the cancelled selection is still there.
    ModalScript script;
    script.Expect("CHannelSetting", [](QWidget *w) {
      auto *d = dynamic_cast<ChannelSettingsDialog *>(w);
      EXPECT_TRUE(d->ChannelControls(2).rez->isChecked());
      EXPECT_TRUE(d->ChannelControls(2).rez10k->isChecked());
      EXPECT_FALSE(d->ChannelControls(2).rezFrame->isHidden());
      d->reject();  // the title bar's close button
    });
    dialog_->ShowModal();
    ExpectDone(script);
  }
  // Neither the cancel button nor closing the window sends any channel or marks the settings as
  // saved.
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(dialog_->SettingsSaved(), 0);
  EXPECT_EQ(measurement_.channelModes()[1].description, QString());
}

TEST_F(ChannelSettingsDialogTest, CaptionsInBothLanguagesMessagesStayPolish) {
  const ChannelSettingsDialog::Channel &c = dialog_->ChannelControls(3);
  EXPECT_EQ(dialog_->windowTitle(), QString::fromUtf8("Ustawienia kanałów"));
  // Language 2 gives English captions; the invalid-selection message below stays Polish.
  dialog_->setLanguage(2);
  EXPECT_EQ(dialog_->windowTitle(), "Channel setting");
  EXPECT_EQ(dialog_->B_SaveCH->text(), "OK");
  EXPECT_EQ(dialog_->B_AnulujCH->text(), "Ignore");
  EXPECT_EQ(c.mainFrame->title(), "   MEASUREMENT   ");
  EXPECT_EQ(c.temp->text(), "Temperature");
  EXPECT_EQ(c.rez->text(), "Resistance");
  EXPECT_EQ(c.volt->text(), "Voltage");
  EXPECT_EQ(c.off->text(), "Off");
  EXPECT_EQ(c.tempFrame->title(), "   Mode temperature measurement   ");
  EXPECT_EQ(c.rezFrame->title(), "   Mode resistance measurement   ");
  EXPECT_EQ(c.voltFrame->title(), "   Mode voltage measurement   ");
  EXPECT_EQ(c.temp100->text(), "PT 100");
  EXPECT_EQ(c.voltDiff->text(), "differential      0 - 2500 mV");

  Choose(*dialog_, 1, {MainMode::Temperature, SubMode::Ohm375});
  ModalScript script;
  script.Expect("MessageForm", script.Message());
  Save(script);
  EXPECT_EQ(script.messages,
            QStringList{"Niepoprawne ustawienia trybu pomiaru temperatury dla CH_1"});

  dialog_->setLanguage(3);  // unknown: nothing changes
  EXPECT_EQ(dialog_->B_SaveCH->text(), "OK");
  dialog_->setLanguage(1);
  EXPECT_EQ(dialog_->B_SaveCH->text(), QString::fromUtf8("Zatwierdź"));
  EXPECT_EQ(c.volt->text(), QString::fromUtf8("Napięcie"));
  EXPECT_EQ(c.voltFrame->title(), QString::fromUtf8("   Tryb pomiaru napięcia   "));
}

}  // namespace
