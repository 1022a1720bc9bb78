#include "main/acquisition.h"

#include <QChartView>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <exception>

#include "UsbQm207.h"
#include "dialogs/message_form.h"
#include "dialogs/panel_ch.h"
#include "main/app_state.h"
#include "main/clock_text.h"
#include "main/decimated_series.h"
#include "main/formatted_axis.h"
#include "main/prog_win.h"

namespace {
constexpr int kReadPauseMs = 800;
// How often a pause looks whether Stop (or a new Start) cut it short.
constexpr int kInterruptPollMs = 10;

std::unique_ptr<AcquisitionClock> &ClockSlot() {
  static std::unique_ptr<AcquisitionClock> clock = std::make_unique<SteadyAcquisitionClock>();
  return clock;
}

UnitCalls LibraryCalls() {
  UnitCalls calls;
  calls.setChannel = [](std::int16_t handle, std::int32_t channel, std::int32_t dataType,
                        std::int16_t wires) {
    return static_cast<std::uint32_t>(UsbQm207SetChannel(handle, channel, dataType, wires));
  };
  calls.getValue = [](std::int16_t handle, std::int32_t channel, std::int32_t *value,
                      std::int16_t filtered) {
    return static_cast<std::uint32_t>(UsbQm207GetValue(handle, channel, value, filtered));
  };
  return calls;
}

// A reading delivered a value: fresh (0) or the last one again (280).
bool DeliveredValue(std::uint32_t status) {
  return status == VORN_OK || status == VORN_VALUE_NOT_NEW;
}
}  // namespace

// ---- Conversion and display ----------------------------------------------------------------

QString FormatReading(double value) {
  QLocale locale = QLocale::system();
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'g', 15);
}

bool TimeLimitReached(double limit, double timeStamp) {
  return limit > 0 && !(limit > timeStamp);
}

// ---- Outside world ---------------------------------------------------------------------------

UnitCalls &unitCalls() {
  static UnitCalls calls = LibraryCalls();
  return calls;
}

void ResetUnitCalls() {
  unitCalls() = LibraryCalls();
}

double SteadyAcquisitionClock::NowMilliseconds() {
  return SteadyMilliseconds();
}

bool SteadyAcquisitionClock::Pause(int milliseconds, const std::function<bool()> &interrupted) {
  if (interrupted()) return false;
  QEventLoop loop;
  QTimer end;
  end.setSingleShot(true);
  QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
    if (interrupted()) loop.quit();
  });
  end.start(milliseconds);
  watch.start(kInterruptPollMs);
  loop.exec();
  return !interrupted();
}

double FastForwardClock::NowMilliseconds() {
  return std::isnan(anchor_) ? SteadyMilliseconds() : now_;
}

bool FastForwardClock::Pause(int milliseconds, const std::function<bool()> &interrupted) {
  if (interrupted()) return false;
  if (std::isnan(anchor_)) anchor_ = now_ = SteadyMilliseconds();
  now_ += milliseconds;
  QCoreApplication::processEvents();
  return !interrupted();
}

void FastForwardClock::TickStarting(double startTicks, double cyclePeriodSeconds) {
  if (anchor_ == startTicks) return;
  anchor_ = startTicks;
  now_ = startTicks + cyclePeriodSeconds * 1000;
}

AcquisitionClock &acquisitionClock() {
  return *ClockSlot();
}

void SetAcquisitionClock(std::unique_ptr<AcquisitionClock> clock) {
  ClockSlot() = clock ? std::move(clock) : std::make_unique<SteadyAcquisitionClock>();
}

// ---- Measurement view ----------------------------------------------------------------------

MeasurementView &MeasurementView::Of(TProgWin &window) {
  if (auto *view =
          window.findChild<MeasurementView *>("MeasurementView", Qt::FindDirectChildrenOnly))
    return *view;
  return *new MeasurementView(window);
}

MeasurementView::MeasurementView(TProgWin &window) : QObject(&window) {
  setObjectName("MeasurementView");
  for (int i = 0; i < 4; ++i) {
    QLineSeries *series = window.Series(i + 1);
    auto *view = new DecimatedSeries(data_, i, series, this);
    view->setAxes(window.TimeAxis(i + 1), window.ValueAxis(i + 1));
    view->followPlotArea(window.Chart(i + 1)->chart());
    views_[static_cast<std::size_t>(i)] = view;
  }
  // A Timer2 tick that falls inside a running tick is not lost: it runs right after it, as the
  // timer's one pending tick would.
  connect(window.Timer2, &QTimer::timeout, this, [this] {
    if (tickInProgress) tickMissed = true;
  });
}

void MeasurementView::Append(int channel, double time, double value) {
  data_.append(channel, time, value);
}

void MeasurementView::Clear() {
  data_.clear();
  Refresh();
}

void MeasurementView::Replace(MeasurementData data) {
  data_ = std::move(data);
  measurementStart = std::numeric_limits<double>::quiet_NaN();
  Refresh();
}

void MeasurementView::Refresh() {
  for (DecimatedSeries *view : views_) view->refresh();
}

// ---- The tick ----------------------------------------------------------------------------------

namespace {
void RunTick(TProgWin &window, MeasurementView &view) {
  AppState &s = appState();
  AcquisitionClock &clock = acquisitionClock();
  QPointer<TProgWin> alive(&window);

  // 1. Reset.
  std::array<bool, 4> valid{true, true, true, true};
  std::array<std::int32_t, 4> raw{-1, -1, -1, -1};
  std::array<double, 4> values{-1.0, -1.0, -1.0, -1.0};
  std::array<double, 4> times{-1.0, -1.0, -1.0, -1.0};

  // 2. Read the enabled channels 0.8 s apart. Stop, a new Start or the window going away ends
  // the tick at once: what it read belongs to no measurement any more.
  const bool running = s.Running;
  const double start = s.StartTicks;
  clock.TickStarting(start, s.CyclePeriod);
  auto interrupted = [&] { return !alive || s.Running != running || s.StartTicks != start; };
  bool noResponse = false;
  for (int i = 0; i < 4; ++i) {
    const ChannelMode &mode = s.ChannelModes[static_cast<std::size_t>(i)];
    if (mode.type == 0) {
      values[i] = 0.0;
      continue;
    }
    std::int32_t reading = raw[i];
    const std::uint32_t status =
        unitCalls().getValue(s.DeviceHandle, i + 1, &reading, s.Filtered ? 1 : 0);
    s.LastStatus = status;
    raw[i] = reading;
    times[i] = (clock.NowMilliseconds() - s.StartTicks) * 0.001 - s.CyclePeriod;
    if (DeliveredValue(status)) {
      values[i] = ConvertReading(raw[i], mode);
    } else {
      // No value: the channel keeps its fields and gets no point in this tick.
      valid[i] = false;
      noResponse = noResponse || status == VORN_COMMS_FAILED;
    }
    if (!clock.Pause(kReadPauseMs, interrupted)) return;
  }

  // 3. Time stamps before Start count as 0. Values are kept as measured, negative ones too;
  // only the marker of a channel with an unknown type is shown as 0.
  for (int i = 0; i < 4; ++i) {
    if (!(times[i] >= 0)) times[i] = 0;
    const std::uint8_t type = s.ChannelModes[static_cast<std::size_t>(i)].type;
    if (type > 8 && !(values[i] >= 0)) values[i] = 0;
  }

  // 4. Nothing is shown or recorded outside a measurement.
  if (!s.Running) return;
  if (!(view.measurementStart == s.StartTicks)) {
    view.Clear();
    view.measurementStart = s.StartTicks;
  }
  if (noResponse && !(view.noResponseShownFor == s.StartTicks)) {
    view.noResponseShownFor = s.StartTicks;
    ShowInfoMessage(NoResponseMessage);
    if (!alive) return;
  }

  // 5. The time limit: the first channel whose stamp reaches it stops the measurement; this
  // tick's readings are still shown and counted.
  if (s.TimeLimit > 0) {
    for (int i = 0; i < 4; ++i) {
      if (TimeLimitReached(s.TimeLimit, times[i])) {
        window.StopActionExecute();
        ShowInfoMessage(MeasurementFinishedMessage);
        if (!alive) return;
        break;
      }
    }
  }

  // 6. Show and record.
  try {
    for (int i = 0; i < 4; ++i) {
      if (!valid[i]) continue;
      const QString text = FormatReading(values[i]);
      if (TPanelCH *panel = window.Panel()) panel->ValueField(i + 1)->setText(text);
      window.ValueLabel(i + 1)->setText(text);
      view.Append(i, times[i], values[i]);
    }
    view.Refresh();
  } catch (const std::exception &) {
    // 7. The tick is not counted; the next one runs normally.
    ShowInfoMessage(NoSamplesMessage);
    return;
  }
  // 8.
  ++s.SampleCount;
}
}  // namespace

void AcquisitionTick(TProgWin &window) {
  MeasurementView &view = MeasurementView::Of(window);
  if (view.tickInProgress) return;
  QPointer<MeasurementView> alive(&view);
  view.tickInProgress = true;
  view.tickMissed = false;
  RunTick(window, view);
  if (!alive) return;
  view.tickInProgress = false;
  if (view.tickMissed && window.Timer2->isActive()) {
    view.tickMissed = false;
    QPointer<TProgWin> target(&window);
    QTimer::singleShot(0, &window, [target] {
      if (target && target->Timer2->isActive()) target->Timer2Timer();
    });
  }
}
