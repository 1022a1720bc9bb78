// The acquisition rate on the real steady clock: a shown main window measures with 1 and then 4
// enabled channels, the unit played in memory, and the bench prints how many cycles per minute
// ran against the designed 60 / CyclePeriod (75 at one channel, 18.75 at four). A cycle is
// counted at each reading of channel 1; the rate is taken between the first and the last one.
//
//   QT_QPA_PLATFORM=offscreen acquisition_rate_bench [seconds per channel count]   (default 20)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "measurement/acquisition.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/main_window.h"

namespace {
struct Rate {
  double expected = 0;  // cycles per minute by design
  double measured = 0;
  double meanPeriodMs = 0;
  std::size_t cycles = 0;
};

Rate Measure(QApplication &app, int channels, int seconds) {
  Session session;
  UnitConnection unit;
  Measurement measurement;
  Project project;
  std::vector<double> channelOneReads;
  QElapsedTimer clock;
  clock.start();
  unitCalls().getValue = [&](std::int16_t, std::int32_t channel, std::int32_t *value,
                             std::int16_t) {
    if (channel == 1) channelOneReads.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    *value = 21500 + channel;
    return 0u;
  };
  for (int i = 0; i < 4; ++i) {
    ChannelMode &mode = measurement.channelModes()[i];
    mode.type = i < channels ? 1 : 0;
    mode.wires = 4;
    mode.unit = UnitTemperature;
  }

  MainWindow window(session, unit, measurement, project);
  window.show();
  window.SetCyclePeriod();
  window.MarkStartTime();
  measurement.resetSampleCount();
  measurement.setState(MeasurementRunning);
  measurement.setRunning(true);
  window.acquisitionTimer->start();
  QTimer::singleShot(seconds * 1000, &app, [] { QApplication::exit(0); });
  app.exec();
  window.acquisitionTimer->stop();
  measurement.setRunning(false);
  measurement.setState(NothingToSave);

  Rate rate;
  rate.expected = 60.0 / measurement.cyclePeriod();
  rate.cycles = channelOneReads.size();
  if (channelOneReads.size() >= 2) {
    const double span = channelOneReads.back() - channelOneReads.front();
    rate.meanPeriodMs = span / static_cast<double>(channelOneReads.size() - 1);
    rate.measured = 60000.0 / rate.meanPeriodMs;
  }
  return rate;
}
}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
  SetAcquisitionClock(nullptr);  // the steady clock

  std::printf("real steady clock, %d s per run\n", seconds);
  for (int channels : {1, 4}) {
    const Rate r = Measure(app, channels, seconds);
    std::printf(
        "cycles per minute, expected vs measured, %d channel%s: %.2f vs %.2f  (cycle period %.1f "
        "ms over %zu cycles)\n",
        channels, channels == 1 ? " " : "s", r.expected, r.measured, r.meanPeriodMs, r.cycles);
  }
  return 0;
}
