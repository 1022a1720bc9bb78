/*
 * Builds and runs the dialog in which each of four channels gets a main mode and, for temperature,
 * resistance or voltage, a sub-mode. Clicking a main mode shows only its sub-mode frame. Saving
 * walks channels 1 to 4: the checked buttons pick a kind from the shared mode catalog, which is
 * sent to the unit and, on success, stored in the measurement's channel table by SetChannelMode.
 * Invalid selections are stored but not sent, and stop the save.
 */
#include "windows/channel_settings_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "measure/channel_mode_catalog.h"
#include "measurement/acquisition.h"
#include "session/measurement.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/artwork.h"
#include "windows/message_window.h"
#include "windows/window_placement.h"

namespace {
QString U(const char *utf8) {
  return QString::fromUtf8(utf8);
}

// A Window colour only shows when the widget fills its background, so auto-fill is switched on for
// that role alone; text roles need no fill.
void Paint(QWidget *w, QPalette::ColorRole role, const QColor &colour) {
  QPalette pal = w->palette();
  pal.setColor(role, colour);
  w->setPalette(pal);
  if (role == QPalette::Window) w->setAutoFillBackground(true);
}

// One row of the mode table: what is sent and what is stored.
struct Mode {
  std::uint8_t type;
  std::int16_t wires;
  QString unit;
  QString description;
  // False for the invalid marker: such a record is stored but never sent to the unit.
  bool send;
};

Mode Invalid(const QString &unit, const QString &description) {
  return {InvalidSettings, 0, unit, description, false};
}
}  // namespace

bool SetChannelMode(ChannelModes &table, int index, std::uint8_t type, std::int16_t wires,
                    const QString &unit, const QString &description) {
  ChannelMode &mode = table.at(static_cast<std::size_t>(index));
  mode.type = type;
  mode.wires = wires;
  mode.description = description;
  mode.unit = unit;
  // The record is written before the check, so an invalid selection also replaces the stored mode.
  if (type == InvalidSettings) {
    ShowInfoMessage(mode.description);
    return false;
  }
  return true;
}

ChannelSettingsDialog::ChannelSettingsDialog(Measurement &measurement, UnitConnection &unit,
                                             QWidget *parent)
    : QDialog(parent), measurement_(measurement), unit_(unit) {
  setObjectName("CHannelSetting");
  setWindowTitle(U("Ustawienia kanałów"));
  setFixedSize(1024, 740);
  Paint(this, QPalette::Window, Qt::gray);

  // Top-left corners of channels 1 to 4: left and right columns, upper and lower rows, each panel
  // 503 x 338.
  static const QPoint places[] = {{6, 6}, {515, 6}, {6, 350}, {515, 350}};
  for (int i = 0; i < 4; ++i) {
    auto *panel = new QWidget(this);
    panel->setObjectName(QString("P_CH%1").arg(i + 1));
    panel->setGeometry(QRect(places[i], QSize(503, 338)));
    Paint(panel, QPalette::Window, palette().color(QPalette::Highlight));
    BuildChannel(i, panel);
  }

  auto *bar = new QWidget(this);
  bar->setObjectName("P_Buttons");
  bar->setGeometry(0, 694, 1024, 46);
  Paint(bar, QPalette::Window, Qt::darkGray);
  B_SaveCH = new QPushButton(U("Zatwierdź"), bar);
  B_SaveCH->setObjectName("B_SaveCH");
  B_SaveCH->setGeometry(380, 8, 120, 30);
  B_AnulujCH = new QPushButton("Anuluj", bar);
  B_AnulujCH->setObjectName("B_AnulujCH");
  B_AnulujCH->setGeometry(524, 8, 120, 30);
  connect(B_SaveCH, &QPushButton::clicked, this, &ChannelSettingsDialog::save);
  connect(B_AnulujCH, &QPushButton::clicked, this, &ChannelSettingsDialog::cancel);
}

// Creates one channel's controls on its panel, stores them in channels_[index] and wires the
// main-mode buttons; index is 0 based, object names use n = index + 1.
void ChannelSettingsDialog::BuildChannel(int index, QWidget *panel) {
  Channel &c = channels_[static_cast<std::size_t>(index)];
  const int n = index + 1;
  const QColor colour = ChannelColour(index);
  // E.g. name("RB_CH", "temp") for index 1 gives RB_CH2temp.
  auto name = [n](const char *prefix, const char *stem) {
    return QString("%1%2%3").arg(prefix).arg(n).arg(stem);
  };
  auto frame = [&](QWidget *owner, const QString &objectName, const QString &caption,
                   const QRect &geometry) {
    auto *box = new QGroupBox(caption, owner);
    box->setObjectName(objectName);
    box->setGeometry(geometry);
    Paint(box, QPalette::Window, Qt::darkGray);
    Paint(box, QPalette::WindowText, Qt::white);
    return box;
  };
  auto radio = [&](QWidget *owner, const QString &objectName, const QString &caption, int y) {
    auto *button = new QRadioButton(caption, owner);
    button->setObjectName(objectName);
    button->setGeometry(12, y, 200, 22);
    Paint(button, QPalette::WindowText, colour);
    return button;
  };

  c.panel = panel;
  // Channel 3's label reads CH3, the others CH_n; e.g. index 0 gives CH_1.
  c.info = new QLabel(n == 3 ? QString("CH3") : QString("CH_%1").arg(n), panel);
  c.info->setObjectName(name("L_CH", "info"));
  c.info->setGeometry(10, 6, 120, 24);
  QFont bold = c.info->font();
  bold.setBold(true);
  bold.setPixelSize(16);
  c.info->setFont(bold);
  Paint(c.info, QPalette::WindowText, colour);

  // Main modes: their own inner panel, one exclusive group.
  c.mainFrame = frame(panel, n == 1 ? QString("RG_CHust1") : QString("RG_CHust%1").arg(n) + "0",
                      "   POMIAR   ", QRect(10, 38, 180, 160));
  c.temp = radio(c.mainFrame, name("RB_CH", "temp"), "Temperatura", 26);
  c.rez = radio(c.mainFrame, name("RB_CH", "rez"), "Rezystancja", 58);
  c.volt = radio(c.mainFrame, name("RB_CH", "volt"), U("Napięcie"), 90);
  c.off = radio(c.mainFrame, name("RB_CH", "off"), U("Wyłącz"), 122);
  // The group makes the four main modes exclusive; Off starts checked so a fresh dialog begins
  // with every channel off.
  c.mainGroup = new QButtonGroup(panel);
  c.mainGroup->setObjectName(name("RG_CH", "mainModes"));
  for (QRadioButton *b : {c.temp, c.rez, c.volt, c.off}) c.mainGroup->addButton(b);
  c.off->setChecked(true);

  // Sub-modes: three frames drawn on the channel panel, seven buttons in ONE exclusive group,
  // so picking a main mode never picks a sub-mode of its own.
  c.tempFrame = frame(panel, name("RG_CH", "trybTemp"), "   Tryb pomiaru temperatury   ",
                      QRect(200, 38, 293, 110));
  c.temp100 = radio(c.tempFrame, name("RB_CH", "temp100"), "PT 100", 24);
  c.temp1000 = radio(c.tempFrame, name("RB_CH", "temp1000"), "PT 1000", 52);
  c.tempTerm = radio(c.tempFrame, name("RB_CH", "tempTerm"), "Termistor NTC", 80);
  for (QRadioButton *b : {c.temp100, c.temp1000, c.tempTerm}) b->setFixedWidth(150);
  c.wire = new QComboBox(c.tempFrame);
  c.wire->setObjectName(name("CB_CH", "trybWire"));
  c.wire->setEditable(false);
  c.wire->addItems({"2-wire", "4-wire"});
  // Index 0 is 2-wire and 1 is 4-wire; ConfigureChannel maps index 1 to 4 wires and anything else
  // to 2, so 4-wire is the default.
  c.wire->setCurrentIndex(1);
  c.wire->setGeometry(180, 50, 100, 24);

  c.rezFrame = frame(panel, name("RG_CH", "trybRez"), "   Tryb pomiaru rezystancji   ",
                     QRect(200, 154, 293, 84));
  c.rez375 = radio(c.rezFrame, name("RB_CH", "rez375"), " 0 - 375 Ohm", 24);
  c.rez10k = radio(c.rezFrame, name("RB_CH", "rez10k"), " 0 - 10 kOhm", 52);

  c.voltFrame = frame(panel, name("RG_CH", "trybVolt"), U("   Tryb pomiaru napięcia   "),
                      QRect(200, 244, 293, 84));
  c.voltSingle = radio(c.voltFrame, name("RB_CH", "voltSingle"), "single ended 0 - 2500 mV", 24);
  c.voltDiff = radio(c.voltFrame, name("RB_CH", "voltDiff"), "differential      0 - 2500 mV", 52);
  for (QRadioButton *b : {c.voltSingle, c.voltDiff}) b->setFixedWidth(260);

  c.subGroup = new QButtonGroup(panel);
  c.subGroup->setObjectName(name("RG_CH", "subModes"));
  for (QRadioButton *b :
       {c.temp100, c.temp1000, c.tempTerm, c.rez375, c.rez10k, c.voltSingle, c.voltDiff})
    c.subGroup->addButton(b);
  // With one group for all seven buttons a channel holds only one sub-mode across the three
  // frames: picking 0 - 375 Ohm unchecks PT 100.
  c.temp100->setChecked(true);

  // All sub-mode frames start hidden because Off is the checked main mode.
  for (QGroupBox *box : {c.tempFrame, c.rezFrame, c.voltFrame}) box->hide();

  // clicked fires on user clicks only, so setChecked calls elsewhere do not change which frame
  // shows.
  connect(c.temp, &QRadioButton::clicked, this, [this, index] {
    ShowSubModes(index, channels_[static_cast<std::size_t>(index)].tempFrame);
  });
  connect(c.rez, &QRadioButton::clicked, this, [this, index] {
    ShowSubModes(index, channels_[static_cast<std::size_t>(index)].rezFrame);
  });
  connect(c.volt, &QRadioButton::clicked, this, [this, index] {
    ShowSubModes(index, channels_[static_cast<std::size_t>(index)].voltFrame);
  });
  connect(c.off, &QRadioButton::clicked, this, [this, index] { ShowSubModes(index, nullptr); });
}

void ChannelSettingsDialog::ShowSubModes(int index, QGroupBox *shown) {
  const Channel &c = channels_[static_cast<std::size_t>(index)];
  // Shows the given frame and hides the other two; nullptr, as sent by Off, hides all three.
  for (QGroupBox *box : {c.tempFrame, c.rezFrame, c.voltFrame}) box->setVisible(box == shown);
}

void ChannelSettingsDialog::ShowModal() {
  CentreOn(*this, nullptr);
  exec();
}

void ChannelSettingsDialog::setLanguage(int language) {
  // Any value other than 1 or 2 leaves every caption as it is.
  if (language != LanguagePolish && language != LanguageEnglish) return;
  const bool en = language == LanguageEnglish;
  auto tr = [en](const char *polish, const char *english) {
    return QString::fromUtf8(en ? english : polish);
  };
  setWindowTitle(tr("Ustawienia kanałów", "Channel setting"));
  B_SaveCH->setText(tr("Zatwierdź", "OK"));
  B_AnulujCH->setText(tr("Anuluj", "Ignore"));
  for (Channel &c : channels_) {
    c.mainFrame->setTitle(tr("   POMIAR   ", "   MEASUREMENT   "));
    c.temp->setText(tr("Temperatura", "Temperature"));
    c.rez->setText(tr("Rezystancja", "Resistance"));
    c.volt->setText(tr("Napięcie", "Voltage"));
    c.off->setText(tr("Wyłącz", "Off"));
    c.tempFrame->setTitle(
        tr("   Tryb pomiaru temperatury   ", "   Mode temperature measurement   "));
    c.rezFrame->setTitle(tr("   Tryb pomiaru rezystancji   ", "   Mode resistance measurement   "));
    c.voltFrame->setTitle(tr("   Tryb pomiaru napięcia   ", "   Mode voltage measurement   "));
  }
}

// channel is 1 to 4; at() throws for others. Returns true when the mode was sent and stored, false
// after showing the error of an invalid selection or a failed send.
bool ChannelSettingsDialog::ConfigureChannel(int channel) {
  const Channel &c = channels_.at(static_cast<std::size_t>(channel - 1));
  const QString ch = QString("CH_%1").arg(channel);
  const std::int16_t tempWires = c.wire->currentIndex() == 1 ? 4 : 2;

  // The checked buttons name a kind of the shared mode table, or leave the channel invalid.
  const char *kindName = nullptr;
  // Mode's plain fields start indeterminate; every path below assigns the whole record before it
  // is read.
  Mode mode;
  // Because the sub-mode buttons share one group, a main mode whose own sub-modes are all
  // unchecked, e.g. Temperature after choosing 0 - 375 Ohm, falls into the invalid branch.
  if (c.temp->isChecked()) {
    if (c.temp100->isChecked())
      kindName = "pt100";
    else if (c.temp1000->isChecked())
      kindName = "pt1000";
    else if (c.tempTerm->isChecked())
      kindName = "ntc";
    else
      // Channel 2's record has carried three dashes from the start; files and users know it so.
      mode = Invalid(channel == 2 ? QString("---") : UnitNone,
                     U("Niepoprawne ustawienia trybu pomiaru temperatury dla ") + ch);
  } else if (c.rez->isChecked()) {
    if (c.rez375->isChecked())
      kindName = "ohm375";
    else if (c.rez10k->isChecked())
      kindName = "ohm10k";
    else
      mode = Invalid(UnitNone, U("Niepoprawne ustawienia trybu pomiaru rezystancji dla ") + ch);
  } else if (c.volt->isChecked()) {
    if (c.voltSingle->isChecked())
      kindName = "mv-se";
    else if (c.voltDiff->isChecked())
      kindName = "mv-diff";
    else
      mode = Invalid(UnitNone, U("Niepoprawne ustawienia trybu pomiaru napięcia dla ") + ch);
  } else if (c.off->isChecked()) {
    // Off still goes through the catalog and is sent to the unit.
    kindName = "off";
  } else {
    mode = Invalid(UnitNone, U("Niepoprawne ustawienia pomiaru dla ") + ch);
  }
  if (kindName) {
    // Only temperature offers a wire count; resistance and voltage go with 4 wires.
    const std::int16_t wires = c.temp->isChecked() ? tempWires : 4;
    // Each kind name above must be present in the catalog, since the lookup's result is
    // dereferenced directly.
    const ChannelMode record = MakeChannelMode(*FindChannelModeKind(kindName), channel, wires);
    // send is true: catalog records go to the unit before they are stored.
    mode = {record.type, record.wires, record.unit, record.description, true};
  }

  // Invalid records skip the unit; SetChannelMode stores them, shows the description and returns
  // false.
  if (!mode.send)
    return SetChannelMode(measurement_.channelModes(), channel - 1, mode.type, mode.wires,
                          mode.unit, mode.description);
  const std::uint32_t status =
      unitCalls().setChannel(unit_.handle(), channel, mode.type, mode.wires);
  unit_.setLastStatus(status);
  if (status == 0)
    return SetChannelMode(measurement_.channelModes(), channel - 1, mode.type, mode.wires,
                          mode.unit, mode.description);
  // Status 7 shows the no-response message, any other failure its number, e.g. 5 shows "5"; the
  // channel table keeps its previous record.
  ShowInfoMessage(status == 7 ? NoResponseMessage : QString::number(status));
  return false;
}

// Stops at the first channel that fails, so later channels are neither sent nor stored, while
// earlier ones stay sent and stored.
bool ChannelSettingsDialog::ConfigureChannels() {
  for (int channel = 1; channel <= 4; ++channel)
    if (!ConfigureChannel(channel)) return false;
  return true;
}

void ChannelSettingsDialog::save() {
  // A failed channel keeps the dialog open and leaves SettingsSaved as it was.
  if (!ConfigureChannels()) return;
  settingsSaved_ = 1;
  accept();
}

// Closes without touching the unit or the channel table; the controls keep their choices for the
// next showing.
void ChannelSettingsDialog::cancel() {
  reject();
}
