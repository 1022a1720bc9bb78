// A long measurement at four channels, appended tick by tick through the real acquisition tick
// of a shown main window, with a clock that runs ahead (the 0.8 s pauses take no time) and a unit
// played in memory. Prints the cost of a tick as the charts fill up, and how the window answers
// at the end.
//
// A tick at four channels lasts 3.2 s, so a 24-hour run is 27,000 ticks: 27,000 points per
// channel, 108,000 in all. The default runs 108,000 ticks, so that each chart alone holds as many
// points as the four of a day together (96 h of measurement); pass 27000 for one day.
//
//   QT_QPA_PLATFORM=offscreen workflow_day_bench [ticks]     (default 108000)
#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "measurement/acquisition.h"
#include "measurement/clock_text.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/main_window.h"

namespace {
double Ms(const QElapsedTimer &t) {
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

struct Window {
  std::vector<double> ticks;
  void Report(const char *what) const {
    std::vector<double> sorted = ticks;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double t : sorted) sum += t;
    std::printf("%-34s mean %7.3f ms  median %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", what,
                sum / static_cast<double>(sorted.size()), sorted[sorted.size() / 2],
                sorted[sorted.size() * 99 / 100], sorted.back());
  }
};

// One acquisition cycle, as Timer2 starts it, with the events of its steps handled until it ends.
void RunCycle(MainWindow &window) {
  window.runAcquisitionCycle();
  while (window.acquisitionCycle().InProgress())
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Every view repainted now, as after a tick on screen.
double RepaintAll(MainWindow &window) {
  QElapsedTimer t;
  t.start();
  for (int channel = 1; channel <= 4; ++channel) window.Chart(channel)->viewport()->repaint();
  return Ms(t);
}
}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const long ticks = argc > 1 ? std::max(1L, std::atol(argv[1])) : 108000L;

  auto *clock = new FastForwardClock;
  SetAcquisitionClock(std::unique_ptr<AcquisitionClock>(clock));
  // The unit: four platinum channels around room temperature with slow waves and some noise.
  long reads = 0;
  unitCalls().getValue = [&reads](std::int16_t, std::int32_t channel, std::int32_t *value,
                                  std::int16_t) {
    ++reads;
    const double t = static_cast<double>(reads) * 0.8;
    const double noise = static_cast<double>((reads * 7919) % 201 - 100) * 0.002;
    *value = static_cast<std::int32_t>(
        (20.0 + channel + 3.0 * std::sin(t / (600.0 * channel)) + noise) * 1000.0);
    return 0u;
  };

  Session session;
  UnitConnection unit;
  Measurement measurement;
  Project project;
  MainWindow window(session, unit, measurement, project);
  window.show();
  for (ChannelMode &mode : measurement.channelModes()) {
    mode.type = 1;
    mode.wires = 4;
    mode.unit = UnitTemperature;
  }
  window.SetCyclePeriod();
  window.MarkStartTime();
  measurement.resetSampleCount();
  measurement.setState(MeasurementRunning);
  measurement.setRunning(true);
  app.processEvents();

  std::printf("ticks: %ld (one point per channel each, 4 channels)\n", ticks);
  Window early, late, all;
  QElapsedTimer total;
  total.start();
  for (long i = 0; i < ticks; ++i) {
    QElapsedTimer t;
    t.start();
    RunCycle(window);  // reads, shows, appends, refreshes the charts; steps handle events
    const double ms = Ms(t);
    all.ticks.push_back(ms);
    if (i < 1000) early.ticks.push_back(ms);
    if (i >= ticks - 1000) late.ticks.push_back(ms);
    if ((i + 1) % 27000 == 0)
      std::printf("  %6ld points/channel after %6.1f s of wall time\n", i + 1, Ms(total) / 1000);
  }
  std::printf("whole run: %.1f s wall for %.1f h of measurement\n", Ms(total) / 1000,
              static_cast<double>(ticks) * measurement.cyclePeriod() / 3600);
  early.Report("tick, first 1000 (incl. events)");
  late.Report("tick, last 1000 (incl. events)");
  all.Report("tick, all");

  // At the end: one more tick with the four charts repainted right after it.
  Window end;
  for (int i = 0; i < 50; ++i) {
    QElapsedTimer t;
    t.start();
    RunCycle(window);
    RepaintAll(window);
    end.ticks.push_back(Ms(t));
  }
  end.Report("tick + repaint of 4 charts, end");
  Window paint;
  for (int i = 0; i < 50; ++i) paint.ticks.push_back(RepaintAll(window));
  paint.Report("repaint of 4 charts alone, end");

  // Responsiveness: how long an event posted now waits while the window is idle.
  Window latency;
  for (int i = 0; i < 50; ++i) {
    QElapsedTimer t;
    t.start();
    bool ran = false;
    QTimer::singleShot(0, &window, [&] { ran = true; });
    while (!ran) app.processEvents(QEventLoop::AllEvents);
    latency.ticks.push_back(Ms(t));
  }
  latency.Report("posted event latency, end");
  std::printf("points per channel: %zu; shown per series: %lld (model kept whole)\n",
              measurement.data().size(0), static_cast<long long>(window.Series(1)->count()));
  measurement.setRunning(false);
  measurement.setState(NothingToSave);
  return 0;
}
