// The main window's charts as the screen shows them: while points arrive and after a project
// replaces them, what the window's backing store holds of each chart (the sum of all partial
// repaints) must equal a whole fresh render of the same state; and the title "CH_n" stays at the
// left of its row, clear of the value label, however wide the axis labels grow.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <cmath>

#include "measurement/acquisition.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/main_window.h"

namespace {

class ChartDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<MainWindow>(session_, connection_, measurement_, project_);
    window_->show();
    Settle();
  }

  static void Settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  // What the window shows: its backing store as the partial repaints left it.
  QImage OnScreen() const {
    return window_->screen()
        ->grabWindow(window_->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  QImage ChartIn(const QImage &window, int channel) const {
    QChartView *view = window_->Chart(channel);
    return window.copy(QRect(view->mapTo(window_.get(), QPoint(0, 0)), view->size()));
  }
  // The same chart drawn whole, from scratch, at the same place in a window-sized image (so that
  // antialiased edges fall on the same fractions of a pixel as on the screen).
  QImage Fresh(int channel) const {
    QChartView *view = window_->Chart(channel);
    const QPoint at = view->mapTo(window_.get(), QPoint(0, 0));
    QImage whole(window_->size(), QImage::Format_RGB32);
    whole.fill(Qt::black);
    static_cast<QWidget *>(view)->render(&whole, at);  // the widget, not the scene
    return whole.copy(QRect(at, view->size()));
  }

  // One tick as the acquisition makes it: the value label first, then the point.
  void Tick(int channel, double time, double value) {
    window_->ValueLabel(channel)->setText(QString::number(value));
    measurement_.append(channel - 1, time, value);
  }

  Session session_;
  UnitConnection connection_;
  Measurement measurement_;
  Project project_;
  std::unique_ptr<MainWindow> window_;
};

int DifferingPixels(const QImage &a, const QImage &b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto *left = reinterpret_cast<const QRgb *>(a.constScanLine(y));
    const auto *right = reinterpret_cast<const QRgb *>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) differing += left[x] != right[x];
  }
  return differing;
}

// Readings whose size jumps by orders of magnitude and changes sign, so that axis labels change
// count and width, the plot area moves and the series is rebuilt on new columns.
double Reading(int tick, int channel) {
  switch ((tick / 6 + channel) % 5) {
    case 0:
      return 0.5 + 0.4 * std::sin(tick);
    case 1:
      return 40000 + 39000 * std::sin(tick * 1.7);
    case 2:
      return -110 + 100 * std::cos(tick * 0.9);
    case 3:
      return 21.5;
    default:
      return 0.0004 * (tick % 7);
  }
}

TEST_F(ChartDrawingTest, WhatTheScreenShowsIsAlwaysAWholeFreshFrame) {
  MeasurementView &view = window_->measurementView();
  double time = 0;
  for (int tick = 0; tick < 40; ++tick) {
    for (int channel = 1; channel <= 4; ++channel)
      Tick(channel, time + 0.8 * (channel - 1), Reading(tick, channel));
    time += 3.2 * (1 + tick % 5);  // uneven steps: the time axis' span grows in jumps
    view.Refresh();
    if (tick == 20) {  // a project opened in the middle replaces every point at once
      MeasurementData project;
      for (int i = 0; i < 3000; ++i)
        for (int channel = 0; channel < 4; ++channel)
          project.append(channel, i * 3.2, 1000.0 * channel * std::sin(i * 0.01 * (channel + 1)));
      measurement_.replaceData(std::move(project));
    }
    Settle();
    const QImage screen = OnScreen();
    for (int channel = 1; channel <= 4; ++channel) {
      const int differing = DifferingPixels(ChartIn(screen, channel), Fresh(channel));
      ASSERT_EQ(differing, 0) << "tick " << tick << ", chart " << channel;
    }
  }
}

// White pixels (the title; axis labels are lower down) in the title row of a fresh render.
struct TitleRow {
  int leftmost = -1, rightmost = -1;
  bool underValueLabel = false;
};
TitleRow WhiteInTitleRow(const QImage &shot, const QRect &valueLabel) {
  TitleRow row;
  for (int y = 0; y <= valueLabel.bottom(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb p = shot.pixel(x, y);
      if (qRed(p) < 200 || qGreen(p) < 200 || qBlue(p) < 200) continue;
      if (row.leftmost < 0 || x < row.leftmost) row.leftmost = x;
      row.rightmost = std::max(row.rightmost, x);
      row.underValueLabel = row.underValueLabel || valueLabel.contains(x, y);
    }
  return row;
}

TEST_F(ChartDrawingTest, TheTitleStaysAtTheLeftClearOfTheValueLabel) {
  const QRect valueLabel = window_->ValueLabel(1)->geometry();
  auto check = [&](const char *state) {
    SCOPED_TRACE(state);
    const TitleRow row = WhiteInTitleRow(Fresh(1), valueLabel);
    ASSERT_GE(row.leftmost, 0) << "the title is drawn";
    EXPECT_LT(row.leftmost, 20);
    EXPECT_LT(row.rightmost, valueLabel.left());
    EXPECT_FALSE(row.underValueLabel);
  };
  check("empty chart");

  // Values whose labels are wide push the plot area to the right; many relayouts follow.
  MeasurementView &view = window_->measurementView();
  for (int tick = 0; tick < 20; ++tick) {
    Tick(1, tick * 0.8, -1234567.891 * (tick % 3));
    view.Refresh();
    Settle();
  }
  check("wide value labels");
  window_->Chart(1)->chart()->setTitle("CH_1");  // a title set again is laid out again
  Settle();
  check("title set again");
}

}  // namespace
