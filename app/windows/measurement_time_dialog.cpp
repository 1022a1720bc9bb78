/*
 * Asks, before a measurement, for a time limit in whole seconds or none, and whether readings are
 * filtered, then writes both into the Measurement it was given. The constructor lays out the
 * fixed-size form, links the no-limit box to showing the seconds field, and links the two buttons
 * to confirm and skip. Confirm calls ReadTime, which parses the field with ParseWholeNumber and
 * gives -1, the seconds, or 0 after a message. Only a non-zero result is stored, together with the
 * filter flag, and closes the dialog. Skip always stores 0 and the flag and closes it.
 */
#include "windows/measurement_time_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

#include "session/measurement.h"
#include "windows/message_window.h"
#include "windows/window_placement.h"

// Accepts an optional sign followed by one or more ASCII digits and nothing else, not even spaces.
// An empty text or a lone sign fails at the length check, and value is written only on success.
bool ParseWholeNumber(const QString &text, int &value) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long magnitude = 0;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c.unicode() - '0');
    // The magnitude may reach INT_MAX + 1 so that -2147483648 parses. Checking inside the loop
    // stops a long run of digits before the long long could overflow.
    if (magnitude > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return false;
  }
  const long long result = negative ? -magnitude : magnitude;
  // A positive 2147483648 passes the loop check but is refused here.
  if (result > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(result);
  return true;
}

MeasurementTimeDialog::MeasurementTimeDialog(int language, Measurement &measurement,
                                             QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      measurement_(measurement) {
  setObjectName("FormCzas");
  setFixedSize(293, 242);

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(8, 8, 277, 98);
  CB_TimeBezLimitu = new QCheckBox(GroupBox1);
  CB_TimeBezLimitu->setObjectName("CB_TimeBezLimitu");
  CB_TimeBezLimitu->setGeometry(16, 24, 200, 22);
  // The dialog starts with no limit, so the seconds field and its unit label start hidden to
  // match. noLimitToggled runs only on user clicks, not on this setChecked.
  CB_TimeBezLimitu->setChecked(true);
  E_CzasPom = new QLineEdit(GroupBox1);
  E_CzasPom->setObjectName("E_CzasPom");
  E_CzasPom->setGeometry(16, 58, 180, 24);
  E_CzasPom->hide();
  Label1 = new QLabel("[ s ]", GroupBox1);
  Label1->setObjectName("Label1");
  Label1->setGeometry(204, 60, 40, 20);
  Label1->hide();

  RadioGroup1 = new QGroupBox(this);
  RadioGroup1->setObjectName("RadioGroup1");
  RadioGroup1->setGeometry(8, 114, 277, 64);
  CB_Filtr = new QCheckBox(RadioGroup1);
  CB_Filtr->setObjectName("CB_Filtr");
  CB_Filtr->setGeometry(16, 26, 200, 22);
  CB_Filtr->setChecked(true);

  B_ZatwCzas = new QPushButton(this);
  B_ZatwCzas->setObjectName("B_ZatwCzas");
  B_ZatwCzas->setGeometry(40, 196, 96, 30);
  B_PomCzas = new QPushButton(this);
  B_PomCzas->setObjectName("B_PomCzas");
  B_PomCzas->setGeometry(156, 196, 96, 30);

  connect(CB_TimeBezLimitu, &QCheckBox::clicked, this, &MeasurementTimeDialog::noLimitToggled);
  connect(B_ZatwCzas, &QPushButton::clicked, this, &MeasurementTimeDialog::confirm);
  connect(B_PomCzas, &QPushButton::clicked, this, &MeasurementTimeDialog::skip);

  // Any language other than 2 is shown in Polish.
  setLanguage(language == 2 ? 2 : 1);
  CentreOn(*this, nullptr);
}

void MeasurementTimeDialog::setLanguage(int language) {
  const bool en = language == 2;
  auto tr = [en](const char *polish, const char *english) {
    return QString::fromUtf8(en ? english : polish);
  };
  setWindowTitle(tr("Ustawienia czasu pomiaru", "Measurement time setting"));
  GroupBox1->setTitle(tr("   Czas pomiaru:   ", "   Time:   "));
  CB_TimeBezLimitu->setText(tr("bez limitu", "unlimit"));
  // The prompt goes in as the field's text, so unless the user replaces it the parse fails and
  // ReadTime reports an invalid time.
  E_CzasPom->setText(tr("Podaj czas pomiaru...", "Measurement time..."));
  RadioGroup1->setTitle(tr("   Filtr:   ", "   Filter:   "));
  CB_Filtr->setText(tr("włączony", "on"));
  B_ZatwCzas->setText(tr("Zatwierdź", "OK"));
  B_PomCzas->setText(tr("Pomiń", "Ignore"));
}

void MeasurementTimeDialog::noLimitToggled() {
  const bool limited = !CB_TimeBezLimitu->isChecked();
  E_CzasPom->setVisible(limited);
  Label1->setVisible(limited);
}

int MeasurementTimeDialog::ReadTime() {
  if (CB_TimeBezLimitu->isChecked()) return -1;
  int seconds = 0;
  // Zero and negative numbers count as invalid: "0" or "-5" shows the message and gives 0.
  if (!ParseWholeNumber(E_CzasPom->text(), seconds) || seconds <= 0) {
    ShowInfoMessage(InvalidTimeMessage);
    return 0;
  }
  return seconds;
}

void MeasurementTimeDialog::StoreFilter() {
  measurement_.setFiltered(CB_Filtr->isChecked());
}

void MeasurementTimeDialog::confirm() {
  const int seconds = ReadTime();
  // A result of 0 means the entry was refused and a message has been shown. The dialog stays open
  // and nothing is stored.
  if (seconds == 0) return;
  measurement_.setTimeLimit(seconds);
  StoreFilter();
  accept();
}

void MeasurementTimeDialog::skip() {
  // 0 marks a skipped setting, distinct from -1 for no limit.
  measurement_.setTimeLimit(0);
  StoreFilter();
  accept();
}
