// The channel settings dialog ("CHannelSetting"): what each of the four channels measures.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "measure/channel_mode.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class Measurement;
class UnitConnection;

// Stores the record and, for the invalid marker, shows its description. True unless the type is
// InvalidSettings.
bool SetChannelMode(ChannelModes &table, int index, std::uint8_t type, std::int16_t wires,
                    const QString &unit, const QString &description);

// One dialog per login (made by the main window), kept between showings so the selections stay
// as the user left them.
// Save sends each channel's mode to the unit (channels 1 to 4, stopping at the first failure)
// and records it in the measurement's channel table; a save of all four sets SettingsSaved and
// closes.
class ChannelSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  ChannelSettingsDialog(Measurement &measurement, UnitConnection &unit, QWidget *parent = nullptr);

  // Shows the dialog modally, centred; returns when it closes.
  void ShowModal();
  // 1 after a save in which all four channels were configured, else 0.
  int SettingsSaved() const { return settingsSaved_; }
  void SetSettingsSaved(int value) { settingsSaved_ = value; }
  // 1 Polish, 2 English.
  void setLanguage(int language);

  // Channel n (1 to 4): reads its controls, sends its mode and stores its record.
  bool ConfigureChannel(int channel);
  bool ConfigureChannels();
  void save();
  void cancel();

  // The controls of one channel (object names carry the channel number, e.g. RB_CH2temp).
  struct Channel {
    QWidget *panel = nullptr;
    QLabel *info = nullptr;          // L_CHninfo
    QGroupBox *mainFrame = nullptr;  // RG_CHust1, RG_CHust20, RG_CHust30, RG_CHust40
    QRadioButton *temp = nullptr, *rez = nullptr, *volt = nullptr, *off = nullptr;
    QButtonGroup *mainGroup = nullptr;
    QGroupBox *tempFrame = nullptr, *rezFrame = nullptr, *voltFrame = nullptr;
    QRadioButton *temp100 = nullptr, *temp1000 = nullptr, *tempTerm = nullptr;
    QRadioButton *rez375 = nullptr, *rez10k = nullptr;
    QRadioButton *voltSingle = nullptr, *voltDiff = nullptr;
    QButtonGroup *subGroup = nullptr;  // all seven sub-mode buttons: one exclusive group
    QComboBox *wire = nullptr;         // CB_CHntrybWire
  };
  const Channel &ChannelControls(int channel) const { return channels_.at(channel - 1); }

  QPushButton *B_SaveCH;
  QPushButton *B_AnulujCH;

 private:
  void BuildChannel(int index, QWidget *panel);
  // Shows the sub-mode frame that belongs to the clicked main mode of a channel.
  void ShowSubModes(int index, QGroupBox *shown);

  Measurement &measurement_;
  UnitConnection &unit_;
  std::array<Channel, 4> channels_;
  int settingsSaved_ = 0;
};
