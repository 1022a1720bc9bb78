// The measurement time dialog ("FormCzas"): a time limit in whole seconds or none, and whether
// readings are requested filtered.
#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Measurement;

// Made afresh for every showing: "bez limitu" and the filter start checked whatever is in force.
// Confirming stores the limit (-1 without limit, else the seconds) and the filter flag; "Pomiń"
// stores 0 and the flag, both into the measurement; closing the window stores nothing.
class MeasurementTimeDialog : public QDialog {
  Q_OBJECT
 public:
  // language: 1 Polish, 2 English (any other value keeps the Polish captions).
  MeasurementTimeDialog(int language, Measurement &measurement, QWidget *parent = nullptr);

  // -1 with "bez limitu"; the seconds of a whole number above 0; otherwise shows
  // "Nieprawidłowy czas pomiaru." and gives 0.
  int ReadTime();
  void noLimitToggled();
  void confirm();
  void skip();

  QGroupBox *GroupBox1;
  QCheckBox *CB_TimeBezLimitu;
  QLineEdit *E_CzasPom;
  QLabel *Label1;
  QGroupBox *RadioGroup1;
  QCheckBox *CB_Filtr;
  QPushButton *B_ZatwCzas;
  QPushButton *B_PomCzas;

 private:
  void setLanguage(int language);
  void StoreFilter();

  Measurement &measurement_;
};

// A 32-bit signed whole number written in decimal (an optional sign, then digits only).
bool ParseWholeNumber(const QString &text, int &value);

inline const QString InvalidTimeMessage = QStringLiteral("Nieprawid\u0142owy czas pomiaru.");
