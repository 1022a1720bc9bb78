#include "measurement/acquisition.h"

#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>

#include "UsbQm207.h"
#include "charts/decimated_series.h"
#include "charts/formatted_axis.h"
#include "measurement/clock_text.h"
#include "session/measurement.h"
#include "session/ui_wait.h"
#include "session/unit_connection.h"
#include "windows/channel_settings_dialog.h"
#include "windows/main_window.h"
#include "windows/message_window.h"
#include "windows/panel_window.h"

namespace {
constexpr int kReadPauseMs = 800;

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

int SteadyAcquisitionClock::MillisecondsUntil(double deadline) {
  return static_cast<int>(std::ceil(std::max(0.0, deadline - NowMilliseconds())));
}

double FastForwardClock::NowMilliseconds() {
  return std::isnan(anchor_) ? SteadyMilliseconds() : now_;
}

int FastForwardClock::MillisecondsUntil(double deadline) {
  if (std::isnan(anchor_)) anchor_ = now_ = SteadyMilliseconds();
  now_ = std::max(now_, deadline);
  return 0;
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

MeasurementView::MeasurementView(MainWindow &window) : QObject(&window) {
  setObjectName("MeasurementView");
  Measurement &measurement = window.measurement();
  for (int i = 0; i < 4; ++i) {
    QLineSeries *series = window.Series(i + 1);
    auto *view = new DecimatedSeries(measurement.data(), i, series, this);
    view->setAxes(window.TimeAxis(i + 1), window.ValueAxis(i + 1));
    view->followPlotArea(window.Chart(i + 1)->chart());
    views_[static_cast<std::size_t>(i)] = view;
  }
  connect(&measurement, &Measurement::dataReset, this, &MeasurementView::Refresh);
}

void MeasurementView::Refresh() {
  for (DecimatedSeries *view : views_) view->refresh();
}

// ---- The acquisition cycle ---------------------------------------------------------------------

AcquisitionCycle::AcquisitionCycle(MainWindow &window)
    : QObject(&window),
      window_(window),
      measurement_(window.measurement()),
      unit_(window.unit()),
      step_(new QTimer(this)) {
  setObjectName("AcquisitionCycle");
  step_->setSingleShot(true);
  step_->setTimerType(Qt::PreciseTimer);
  connect(step_, &QTimer::timeout, this, &AcquisitionCycle::StepTimerFired);
}

void AcquisitionCycle::TimerFired() {
  if (phase_ != Phase::Idle && Interrupted()) Abandon();
  if (phase_ == Phase::Reading) {
    held_ = true;
    return;
  }
  if (phase_ == Phase::LastPause) {
    // A start held earlier and this timeout are one and the same next cycle.
    held_ = false;
    const bool running = measurement_.isRunning();
    const double start = measurement_.startTicks();
    step_->stop();
    Finish();
    // The cycle may have ended the measurement (time limit, lost unit): nothing follows then.
    if (measurement_.isRunning() != running || measurement_.startTicks() != start) return;
  }
  Begin();
}

bool AcquisitionCycle::Interrupted() const {
  return window_.Closed() || measurement_.isRunning() != running_ ||
         measurement_.startTicks() != start_;
}

void AcquisitionCycle::Begin() {
  AcquisitionClock &clock = acquisitionClock();
  phase_ = Phase::Reading;
  held_ = false;
  // 1. Reset.
  valid_ = {true, true, true, true};
  raw_ = {-1, -1, -1, -1};
  values_ = {-1.0, -1.0, -1.0, -1.0};
  times_ = {-1.0, -1.0, -1.0, -1.0};
  running_ = measurement_.isRunning();
  start_ = measurement_.startTicks();
  next_ = 0;
  reads_ = 0;
  contactLost_ = false;
  clock.TickStarting(start_, measurement_.cyclePeriod());
  cycleStart_ = clock.NowMilliseconds();
  ReadNextChannel();
}

void AcquisitionCycle::StepTimerFired() {
  if (phase_ == Phase::LastPause) {
    if (Interrupted()) {
      Abandon();
      return;
    }
    Finish();
    StartHeldCycle();
  } else if (phase_ == Phase::Reading) {
    ReadNextChannel();
  }
}

// 2. Reads the next enabled channel, then waits out its pause on the step timer.
void AcquisitionCycle::ReadNextChannel() {
  const ChannelModes &modes = measurement_.channelModes();
  // What a cycle cut short read belongs to no measurement any more. Nor does a cycle read while
  // the unit is being opened or closed: library calls stay one at a time.
  if (Interrupted() || LibraryCallInFlight()) {
    Abandon();
    return;
  }
  auto enabled = [&modes](int i) { return modes[static_cast<std::size_t>(i)].type != 0; };
  for (; next_ < 4 && !enabled(next_); ++next_) values_[next_] = 0.0;
  if (next_ == 4) {  // no channel enabled at all
    Finish();
    StartHeldCycle();
    return;
  }
  const int i = next_++;
  const ChannelMode &mode = modes[static_cast<std::size_t>(i)];
  AcquisitionClock &clock = acquisitionClock();
  std::int32_t reading = raw_[i];
  const std::uint32_t status =
      unitCalls().getValue(unit_.handle(), i + 1, &reading, measurement_.isFiltered() ? 1 : 0);
  unit_.setLastStatus(status);
  raw_[i] = reading;
  times_[i] = (clock.NowMilliseconds() - start_) * 0.001 - measurement_.cyclePeriod();
  ++reads_;
  if (DeliveredValue(status)) {
    values_[i] = ConvertReading(raw_[i], mode);
  } else {
    // No value: the channel keeps its fields and gets no point in this cycle.
    valid_[i] = false;
    if (status == VORN_COMMS_FAILED && running_) {
      // The unit is gone: the measurement ends with what was read so far. The channels after
      // this one are not read; those that are off stay as they would be.
      contactLost_ = true;
      for (; next_ < 4; ++next_) {
        if (enabled(next_))
          valid_[next_] = false;
        else
          values_[next_] = 0.0;
      }
      Finish();
      return;
    }
  }
  for (; next_ < 4 && !enabled(next_); ++next_) values_[next_] = 0.0;
  phase_ = next_ == 4 ? Phase::LastPause : Phase::Reading;
  // The pauses are counted from the start of the cycle, so late steps do not add up.
  step_->start(clock.MillisecondsUntil(cycleStart_ + reads_ * double{kReadPauseMs}));
}

void AcquisitionCycle::Abandon() {
  step_->stop();
  phase_ = Phase::Idle;
  held_ = false;
}

void AcquisitionCycle::StartHeldCycle() {
  if (!held_) return;
  held_ = false;
  if (window_.acquisitionTimer->isActive() && !LibraryCallInFlight()) Begin();
}

void AcquisitionCycle::Finish() {
  MeasurementView &view = window_.measurementView();
  phase_ = Phase::Idle;

  // 3. Time stamps before Start count as 0. Values are kept as measured, negative ones too;
  // only the marker of a channel with an unknown type is shown as 0.
  bool delivered = false;
  for (int i = 0; i < 4; ++i) {
    if (!(times_[i] >= 0)) times_[i] = 0;
    const std::uint8_t type = measurement_.channelModes()[static_cast<std::size_t>(i)].type;
    if (type > 8 && !(values_[i] >= 0)) values_[i] = 0;
    delivered = delivered || (type != 0 && valid_[i]);
  }

  // 4. Nothing is shown or recorded outside a measurement.
  if (!running_ || !measurement_.isRunning()) return;
  if (!(measurement_.dataStart() == measurement_.startTicks())) {
    measurement_.clearData();
    measurement_.setDataStart(measurement_.startTicks());
  }

  // 5. The time limit: the first channel whose stamp reaches it stops the measurement; this
  // cycle's readings are still shown and counted.
  if (measurement_.timeLimit() > 0) {
    for (int i = 0; i < 4; ++i) {
      if (TimeLimitReached(measurement_.timeLimit(), times_[i])) {
        window_.stopMeasurement();
        OpenInfoMessage(MeasurementFinishedMessage);
        break;
      }
    }
  }

  // 6. Show and record, when the unit gave anything at all: a cycle without a single value adds
  // no row to the measurement (not even the zeros of the channels that are off).
  if (delivered) {
    try {
      for (int i = 0; i < 4; ++i) {
        if (!valid_[i]) continue;
        const QString text = FormatReading(values_[i]);
        if (PanelWindow *panel = window_.Panel()) panel->ValueField(i + 1)->setText(text);
        window_.ValueLabel(i + 1)->setText(text);
        measurement_.append(i, times_[i], values_[i]);
      }
      view.Refresh();
      // 8.
      measurement_.countSample();
    } catch (const std::exception &) {
      // 7. The cycle is not counted; the next one runs normally.
      OpenInfoMessage(NoSamplesMessage);
    }
  }
  if (contactLost_) ContactLost();
}

void AcquisitionCycle::ContactLost() {
  // Ends the measurement as Stop would; the points stay and can be saved. The library reports
  // the unit lost until it is closed, so a new measurement needs New project, which opens it
  // again.
  if (measurement_.isRunning()) window_.stopMeasurement();
  if (ChannelSettingsDialog *settings = window_.ChannelSettings()) settings->SetSettingsSaved(0);
  OpenInfoMessage(NoResponseMessage);
}
