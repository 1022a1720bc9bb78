// The acquisition tick (Timer2): reads every enabled channel of the unit in turn, converts the
// readings, stamps them with the time since Start, shows them and appends them to the
// measurement model, of which the four charts are a reduced view. It also stops a measurement at
// its time limit.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

#include "measure/channel_mode.h"
#include "measure/measurement_data.h"
#include "measure/reading_conversion.h"

class TProgWin;
class DecimatedSeries;

// ---- Conversion and display ----------------------------------------------------------------

// A value as shown in the value fields: general format, at most 15 significant digits, the
// system's decimal separator, no digit grouping.
QString FormatReading(double value);

// True when a time limit is in force and the time stamp has reached it.
bool TimeLimitReached(double limit, double timeStamp);

inline const QString NoResponseMessage = QStringLiteral(
    "Urz\u0105dzenie nie odpowiada. Sprawd\u017A, czy jest pod\u0142\u0105czone do komputera i "
    "ponownie uruchom program.");
inline const QString MeasurementFinishedMessage = QStringLiteral("Pomiar zako\u0144czony");
inline const QString NoSamplesMessage = QStringLiteral(
    "Brak pr\u00F3bek. Sprawd\u017A, czy urz\u0105dzenie jest prawid\u0142owo pod\u0142\u0105czone "
    "i uruchom ponownie program.");

// ---- What the workflow asks of the outside world --------------------------------------------

// The two library calls of the workflow. They default to the UsbQm207 library; a test may wrap
// them (for example to play a unit that stops answering while a channel is being set, which the
// library reports only at the next reading).
struct UnitCalls {
  std::function<std::uint32_t(std::int16_t handle, std::int32_t channel, std::int32_t dataType,
                              std::int16_t wires)>
      setChannel;
  std::function<std::uint32_t(std::int16_t handle, std::int32_t channel, std::int32_t *value,
                              std::int16_t filtered)>
      getValue;
};
UnitCalls &unitCalls();
// Puts the library calls back.
void ResetUnitCalls();

// Time as the tick sees it: the clock that stamps readings and the pauses between reads.
class AcquisitionClock {
 public:
  virtual ~AcquisitionClock() = default;
  // Milliseconds on the scale of SteadyMilliseconds() (StartTicks is taken from it at Start).
  virtual double NowMilliseconds() = 0;
  // Waits `milliseconds` while the user-interface thread goes on handling events (the clock
  // runs, Stop can be clicked). Returns false as soon as `interrupted` holds; true after the
  // whole pause.
  virtual bool Pause(int milliseconds, const std::function<bool()> &interrupted) = 0;
  // Told at the start of every tick: the StartTicks of the measurement and its cycle period.
  virtual void TickStarting(double /*startTicks*/, double /*cyclePeriodSeconds*/) {}
};

// The steady clock; pauses run a nested event loop.
class SteadyAcquisitionClock : public AcquisitionClock {
 public:
  double NowMilliseconds() override;
  bool Pause(int milliseconds, const std::function<bool()> &interrupted) override;
};

// A clock that runs ahead: a pause moves it forward by the pause at once (after handling the
// events that are waiting), and the first tick of a measurement comes one cycle period after its
// Start, as ticks that follow one another without idle time would. A day of ticks passes in
// seconds; tests and benchmarks use it.
class FastForwardClock : public AcquisitionClock {
 public:
  double NowMilliseconds() override;
  bool Pause(int milliseconds, const std::function<bool()> &interrupted) override;
  void TickStarting(double startTicks, double cyclePeriodSeconds) override;

 private:
  double anchor_ = std::numeric_limits<double>::quiet_NaN();  // StartTicks of the measurement
  double now_ = 0;
};

AcquisitionClock &acquisitionClock();
// Installs a clock (null: the steady clock again).
void SetAcquisitionClock(std::unique_ptr<AcquisitionClock> clock);

// ---- The measurement and its charts ----------------------------------------------------------

// The points of the current measurement (or of the opened project) and the charts that show
// them, attached to a main window (a child object named "MeasurementView", made on first use).
class MeasurementView : public QObject {
  Q_OBJECT
 public:
  static MeasurementView &Of(TProgWin &window);

  const MeasurementData &data() const { return data_; }
  // Adds a point to channel 0..3; the charts follow at the next Refresh().
  void Append(int channel, double time, double value);
  // Empties the model and the charts.
  void Clear();
  // Replaces the model (an opened project) and redraws the charts.
  void Replace(MeasurementData data);
  // Brings the four charts up to date with the model.
  void Refresh();

  // StartTicks of the measurement whose points the model holds (NaN: none).
  double measurementStart = std::numeric_limits<double>::quiet_NaN();
  // StartTicks of the measurement for which the not-responding message was shown.
  double noResponseShownFor = std::numeric_limits<double>::quiet_NaN();

  bool tickInProgress = false;
  bool tickMissed = false;  // Timer2 fired while a tick was in progress

 private:
  explicit MeasurementView(TProgWin &window);

  MeasurementData data_;
  std::array<DecimatedSeries *, 4> views_{};
};

// One tick of Timer2 (the main window lets only one run at a time).
void AcquisitionTick(TProgWin &window);
