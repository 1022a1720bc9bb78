// The panel window (the design's "PanelCH" form): the latest value of each channel in large
// digits, with date and time.
#pragma once

#include <QWidget>
#include <array>

class QLabel;

// A narrow tool window ("Panel", 202 x 740, at the top right of the screen), hidden until the
// user shows it; its close button only hides it. The main window writes all of its fields.
class PanelWindow : public QWidget {
  Q_OBJECT
 public:
  explicit PanelWindow(QWidget *parent = nullptr);

  // Value field and unit field of channel 1 to 4 (ST_CH1wsk..., L_CH1jed...).
  QLabel *ValueField(int channel) const { return values_.at(channel - 1); }
  QLabel *UnitField(int channel) const { return units_.at(channel - 1); }

  QLabel *ST_Data;
  QLabel *ST_Czas;

 private:
  std::array<QLabel *, 4> values_{};
  std::array<QLabel *, 4> units_{};
};
