// The acquisition tick (acquisitionTimer): reads every enabled channel of the unit in turn,
// converts the readings, stamps them with the time since Start, shows them and appends them to the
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

class QTimer;
class MainWindow;
class DecimatedSeries;
class Measurement;
class UnitConnection;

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

// ---- What the acquisition asks of the outside world --------------------------------------------

// The two library calls of the acquisition. They default to the UsbQm207 library; a test may wrap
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

// Time as the acquisition sees it: the clock that stamps readings and times the steps of a cycle.
class AcquisitionClock {
 public:
  virtual ~AcquisitionClock() = default;
  // Milliseconds on the scale of SteadyMilliseconds() (a measurement's start is taken from it).
  virtual double NowMilliseconds() = 0;
  // How long the step timer waits for this clock to reach `deadline` (a NowMilliseconds value).
  virtual int MillisecondsUntil(double deadline) = 0;
  // Told at the start of every cycle: the start of the measurement and its cycle period.
  virtual void TickStarting(double /*startTicks*/, double /*cyclePeriodSeconds*/) {}
};

// The steady clock: steps wait for real time to pass.
class SteadyAcquisitionClock : public AcquisitionClock {
 public:
  double NowMilliseconds() override;
  int MillisecondsUntil(double deadline) override;
};

// A clock that runs ahead: asked to wait for a moment it moves there at once and answers 0, and
// the first cycle of a measurement comes one cycle period after its Start, as cycles that follow
// one another without idle time would. A day of cycles passes in seconds; tests and benchmarks
// use it.
class FastForwardClock : public AcquisitionClock {
 public:
  double NowMilliseconds() override;
  int MillisecondsUntil(double deadline) override;
  void TickStarting(double startTicks, double cyclePeriodSeconds) override;

 private:
  double anchor_ = std::numeric_limits<double>::quiet_NaN();  // start of the measurement
  double now_ = 0;
};

AcquisitionClock &acquisitionClock();
// Installs a clock (null: the steady clock again).
void SetAcquisitionClock(std::unique_ptr<AcquisitionClock> clock);

// ---- The charts of the measurement -----------------------------------------------------------

// The four charts of a main window as a view of its measurement's points (a child of the window
// named "MeasurementView"). They follow the model at once when it is emptied or replaced, and at
// Refresh() after points were added.
class MeasurementView : public QObject {
  Q_OBJECT
 public:
  explicit MeasurementView(MainWindow &window);

  // Brings the four charts up to date with the model.
  void Refresh();

 private:
  std::array<DecimatedSeries *, 4> views_{};
};

// ---- The acquisition cycle ---------------------------------------------------------------------

// The cycles of a main window (a child object named "AcquisitionCycle"), run by its Timer2. A
// cycle reads the enabled channels in order, each read followed by an 800 ms pause, and then
// shows and records what it read. Every read and every pause is a step of its own, started by
// Timer2 or by the step timer from the event loop: nothing in a cycle waits, and its messages do
// not wait for the user either. Stop, a new Start or closing the window end a cycle at its next
// step.
class AcquisitionCycle : public QObject {
  Q_OBJECT
 public:
  explicit AcquisitionCycle(MainWindow &window);

  // A Timer2 timeout. A cycle in its last pause is finished first (its pauses end where the next
  // cycle begins, so cycles keep to the timer and do not drift); one still reading holds the
  // timeout and starts the next cycle when it ends, as a timer's one pending tick would.
  void TimerFired();
  // From the first read of a cycle until it has recorded its readings or was cut short.
  bool InProgress() const { return phase_ != Phase::Idle; }

 private:
  enum class Phase { Idle, Reading, LastPause };
  void Begin();
  void StepTimerFired();
  void ReadNextChannel();
  void Finish();
  void Abandon();
  void StartHeldCycle();
  bool Interrupted() const;
  void ContactLost();

  MainWindow &window_;
  Measurement &measurement_;
  UnitConnection &unit_;
  QTimer *step_;
  Phase phase_ = Phase::Idle;
  bool held_ = false;  // Timer2 fired while this cycle was still reading

  // The cycle under way.
  bool running_ = false;
  double start_ = 0;       // the start of its measurement
  double cycleStart_ = 0;  // when it began, on the acquisition clock
  int next_ = 0;           // the channel index read next
  int reads_ = 0;
  bool contactLost_ = false;
  std::array<bool, 4> valid_{};
  std::array<std::int32_t, 4> raw_{};
  std::array<double, 4> values_{};
  std::array<double, 4> times_{};
};
