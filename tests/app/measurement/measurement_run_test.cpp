// Whole measurements through the real main window against a simulated unit: New project with the
// channel dialog, Start, ticks, Stop or the time limit, Save, Open and the information window.
// Mostly the clock runs ahead, so a measurement of minutes takes a fraction of a second; one test
// runs on the steady clock to show the rate of the cycles.
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <cmath>

#include "measure/project_file.h"
#include "measurement/acquisition.h"
#include "measurement/project_commands.h"
#include "measurement_fixture.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/channel_settings_dialog.h"
#include "windows/measurement_time_dialog.h"
#include "windows/panel_window.h"
#include "windows/project_info_dialog.h"

namespace {

using qm207::sim::ChannelSignal;
using qm207::sim::InputKind;

// Channel choices for NewProject, which takes one per channel, CH_1 to CH_4 in order.
const ChannelChoice kPt100{MainMode::Temperature, SubMode::Pt100};
const ChannelChoice kNtc{MainMode::Temperature, SubMode::Ntc};
const ChannelChoice kOff{MainMode::Off};

// Runs the real main window against the fixture's simulated unit; Unit(), Action(), Label(),
// ModalScript and the clock helpers come from MeasurementTest.
class MeasurementRunTest : public MeasurementTest {
 protected:
  // Waits until the unit has sent some conversions of what the dialog enabled, so the first
  // tick finds samples.
  void WaitForConversions() {
    // Snapshots the unit's sent-packet count and waits up to 3 s for eight more, then lets the
    // event loop run for its whole limit, since the predicate never holds.
    const auto before = Unit().observations().packets_sent;
    ASSERT_TRUE(
        Unit().wait_until([before](const auto &seen) { return seen.packets_sent >= before + 8; },
                          std::chrono::seconds(3)));
    ProcessUntil(50, [] { return false; });
  }
  const MeasurementData &Data() { return measurement_.data(); }
};

TEST_F(MeasurementRunTest, NewProjectStartTicksStopSaveOpenInformation) {
  Unit().set_channel(1, ChannelSignal{InputKind::platinum, 4, -5.0});
  // The NTC reading for this resistance is x = 1 in NtcTemperature, which gives about 58.276 (see
  // the expectation for channel 3 below).
  Unit().set_channel(3, ChannelSignal{InputKind::resistance, 4, 1000.0});  // NTC: x = 1
  Unit().set_channel(4, ChannelSignal{InputKind::platinum, 4, 21.5});
  StartLoggedIn();
  NewProject({kPt100, kOff, kNtc, kPt100});
  // Three enabled channels at 0.8 s each make a 2.4 s cycle; the off channel takes no time, and
  // the timer interval is the same period in milliseconds.
  EXPECT_DOUBLE_EQ(measurement_.cyclePeriod(), 2.4);
  EXPECT_EQ(window_->acquisitionTimer->interval(), 2400);
  // Channel 3 is an NTC under the temperature mode, so its unit label is the temperature unit.
  EXPECT_EQ(Label("ST_j3")->text(), "[ \u00B0C ]");
  WaitForConversions();
  RunClockAhead();

  // The same action starts and stops a measurement.
  Action("EKSStart")->trigger();
  ASSERT_TRUE(measurement_.isRunning());
  ASSERT_TRUE(Within(10000, [this] { return measurement_.sampleCount() >= 12; }));
  // Read while running, because Stop replaces the label with dashes.
  const QString shownWhileRunning = Label("ST_CH1")->text();
  Action("EKSStart")->trigger();
  ASSERT_EQ(measurement_.state(), UnsavedMeasurement);
  const int samples = measurement_.sampleCount();

  EXPECT_EQ(shownWhileRunning.toDouble(), -5.0) << "negative readings are shown as measured";
  EXPECT_EQ(Label("ST_CH1")->text(), "----------");
  EXPECT_EQ(window_->Panel()->ValueField(1)->text(), "          -----------");

  // Every tick gave every channel one point; the stamps follow the reads, 0.8 s apart.
  const MeasurementData &data = Data();
  // Every channel, including the off one, got exactly one point per counted tick.
  for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(data.size(ch), static_cast<std::size_t>(samples)) << ch;
  for (int tick = 0; tick < samples; ++tick) {
    SCOPED_TRACE(tick);
    // Each enabled channel's stamp is its read time within the cycle: at tick 2, CH_1 is at 4.8,
    // CH_3 at 5.6 and CH_4 at 6.4.
    EXPECT_NEAR(data.points(0)[tick].time, 2.4 * tick, 1e-6);
    EXPECT_NEAR(data.points(2)[tick].time, 2.4 * tick + 0.8, 1e-6);
    EXPECT_NEAR(data.points(3)[tick].time, 2.4 * tick + 1.6, 1e-6);
    EXPECT_EQ(data.points(1)[tick], (MeasurementPoint{0, 0})) << "an off channel plots (0, 0)";
    EXPECT_NEAR(data.points(0)[tick].value, -5.0, 0.002);
    // The NTC's 1000-ohm signal converted through the thermistor polynomial.
    EXPECT_NEAR(data.points(2)[tick].value, 58.276, 0.002);
    EXPECT_NEAR(data.points(3)[tick].value, 21.5, 0.002);
  }
  EXPECT_GT(window_->Series(1)->count(), 0);

  // Save.
  const QString file = QDir::current().filePath("run.vorn");  // the dialog starts here
  {
    // ModalScript handles the expected modal windows by object name, in order, and ExpectDone
    // checks that each one came.
    ModalScript script;
    script.Expect("SaveDialog1", TypeFileName(file));
    Action("SaveProj")->trigger();
    ExpectDone(script);
  }
  // Saving clears the unsaved state.
  EXPECT_EQ(measurement_.state(), NothingToSave);
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  // The file is checked as raw 8-bit bytes with CRLF line ends: the header start, the start time
  // line, the user name, the sample count on its own line and CH_3's unit label.
  EXPECT_TRUE(bytes.startsWith("QM-207\r\nData pomiaru: "));
  EXPECT_TRUE(
      bytes.contains("Godzina rozpocz\xEA"
                     "cia: "));
  EXPECT_TRUE(bytes.contains("\r\nU\xBFytkownik: laborant\r\n"));
  EXPECT_TRUE(
      bytes.contains("\r\nIlosc pr\xF3"
                     "bek:\r\n" +
                     QByteArray::number(samples) + "\r\n"));
  EXPECT_TRUE(
      bytes.contains("[ \xB0"
                     "C ]"));
  // 22 lines besides one line per sample, e.g. 34 line ends for 12 samples.
  EXPECT_EQ(bytes.count("\r\n"), 22 + samples);
  // The first data row: time 0 and CH_1's -5, each with three decimals.
  EXPECT_TRUE(bytes.contains("\r\n     0.000           -5.000 "));

  // Open: the file replaces the charts' points and the project texts.
  {
    ModalScript script;
    script.Expect("OpenDialog1", TypeFileName(file));
    Action("OpenProj")->trigger();
    ExpectDone(script);
  }
  EXPECT_TRUE(project_.isOpened());
  EXPECT_EQ(window_->ChannelSettings()->SettingsSaved(), 0);
  // The project's file name keeps the part from the last slash on, not the full path.
  EXPECT_EQ(project_.fileName(), "/run.vorn");
  EXPECT_EQ(project_.loadedSampleCount(), samples);
  // The channel descriptions come back from the file, not from the dialog.
  EXPECT_EQ(measurement_.channelModes()[2].description,
            "CH_3: Pomiar temperatury,termistor NTC,(4-przewodowy)");
  const MeasurementData &opened = Data();
  ASSERT_EQ(opened.size(3), static_cast<std::size_t>(samples));
  // The file holds three decimals, hence the 0.0005 tolerance on the reloaded time.
  EXPECT_NEAR(opened.points(3)[samples - 1].time, 2.4 * (samples - 1) + 1.6, 0.0005);
  EXPECT_NEAR(opened.points(2)[0].value, 58.276, 0.002);

  // Information on the opened project.
  {
    ModalScript script;
    // The information window, with the group box of the opened project shown, reports the user,
    // the sample count and the file name.
    script.Expect("ProgInfoForm", [samples](QWidget *w) {
      auto *form = dynamic_cast<ProjectInfoDialog *>(w);
      EXPECT_FALSE(form->GroupBox3->isHidden());
      EXPECT_EQ(form->ST_user->text(), "laborant");
      EXPECT_EQ(form->ST_probki->text(), QString::number(samples));
      EXPECT_EQ(form->GroupBox3->title(), "    Otwarty projekt: [...]/run.vorn   ");
      EXPECT_TRUE(form->ST[4]->text().startsWith(' ')) << "the serial line keeps its blank";
      EXPECT_EQ(form->L_CHinfo[0]->text(), "CH_1: Pomiar temperatury, PT100 (4-przewodowy)");
      // Button1 closes the window so the script can finish.
      form->Button1->click();
    });
    Action("Info")->trigger();
    ExpectDone(script);
  }
}

// Each channel gets a different input kind; every point must lie within the unit's noise plus one
// conversion step of the signal's value.
TEST_F(MeasurementRunTest, EveryChannelKindShowsTheValueTheUnitMeasures) {
  // What the unit measures, through the library and the application's conversion, within the
  // unit's noise and one step of the reading.
  struct Case {
    ChannelChoice choice;
    ChannelSignal signal;
    double step;
  };
  const Case cases[] = {
      {kPt100, {InputKind::platinum, 4, 21.5, 0, 0, 0.05}, 0.001},
      {{MainMode::Resistance, SubMode::Ohm375},
       {InputKind::resistance, 4, 109.73, 0, 0, 0.01},
       1e-6},
      {{MainMode::Voltage, SubMode::VoltDiff},
       {InputKind::differential, 4, 12.5, 0, 0, 0.02},
       1e-5},
      {{MainMode::Voltage, SubMode::VoltSingle},
       {InputKind::single_ended, 4, -1000.0, 5, 0, 0.5},
       1e-5},
  };
  // Checks every point of the channel, not only the last, and requires at least one.
  auto expectShown = [this](int channel, double value, double bound) {
    SCOPED_TRACE(channel);
    const auto &points = Data().points(channel - 1);
    ASSERT_FALSE(points.empty());
    for (const MeasurementPoint &p : points) ASSERT_NEAR(p.value, value, bound);
  };
  // Marks the previous run saved so Start asks no question, then records at least 20 ticks and
  // stops.
  auto measure = [this] {
    measurement_.setState(NothingToSave);
    Action("EKSStart")->trigger();
    ASSERT_TRUE(Within(5000, [this] { return measurement_.sampleCount() >= 20; }));
    Action("EKSStart")->trigger();
  };
  for (int channel = 1; channel <= 4; ++channel)
    Unit().set_channel(channel, cases[channel - 1].signal);
  StartLoggedIn();
  // Channel n gets the choice of case n, matching the signal set on the unit above.
  NewProject({cases[0].choice, cases[1].choice, cases[2].choice, cases[3].choice});
  WaitForConversions();
  RunClockAhead();
  measure();
  for (int channel = 1; channel <= 4; ++channel) {
    const Case &c = cases[channel - 1];
    expectShown(channel, c.signal.value, c.signal.noise + c.step);
  }

  // The high-gain voltage types, which only other programs set: 1 nV steps in the 115 mV range.
  Unit().set_channel(3, ChannelSignal{InputKind::differential, 4, 87.654, 0, 0, 0.002});
  Unit().set_channel(4, ChannelSignal{InputKind::single_ended, 4, -33.3, 1, 0, 0.002});
  for (auto [channel, type] : {std::pair{3, 5}, std::pair{4, 7}}) {
    // Sets types 5 and 7 through the library call directly, as no dialog offers them, and mirrors
    // the types in the application's channel modes so the conversion uses them.
    ASSERT_EQ(unitCalls().setChannel(connection_.handle(), channel, type, 4), 0u);
    measurement_.channelModes()[static_cast<std::size_t>(channel - 1)].type =
        static_cast<std::uint8_t>(type);
  }
  WaitForConversions();
  measure();
  // Bounds are the signal noise plus the 1e-6 step of these types.
  expectShown(3, 87.654, 0.002 + 1e-6);
  expectShown(4, -33.3, 0.002 + 1e-6);
}

// A time limit of 10 s with one enabled channel, so ticks come every 0.8 s.
TEST_F(MeasurementRunTest, TheTimeLimitStopsAtTheFirstStampThatReachesIt) {
  StartLoggedIn();
  NewProject({kPt100, kOff, kOff, kOff});
  {
    ModalScript script;
    script.Expect("FormCzas", [](QWidget *w) {
      auto *form = dynamic_cast<MeasurementTimeDialog *>(w);
      // Clicking the no-limit box clears it before the limit text is entered and confirmed.
      form->CB_TimeBezLimitu->click();
      form->E_CzasPom->setText("10");
      form->B_ZatwCzas->click();
    });
    Action("SetTimePom")->trigger();
    ExpectDone(script);
  }
  EXPECT_EQ(measurement_.timeLimit(), 10.0);
  EXPECT_TRUE(measurement_.isFiltered());
  WaitForConversions();
  RunClockAhead();

  // The message waits for the user without holding the cycle in an event loop of its own.
  const int baseLoopLevel = QThread::currentThread()->loopLevel();
  int loopLevelAtMessage = -1;
  ModalScript script;
  script.Expect("MessageForm", [&](QWidget *w) {
    loopLevelAtMessage = QThread::currentThread()->loopLevel();
    // The default message handler records the text and closes the window.
    script.Message()(w);
  });
  Action("EKSStart")->trigger();
  // First the measurement ends, then the message is handled.
  ASSERT_TRUE(Within(10000, [this] { return measurement_.state() == UnsavedMeasurement; }));
  ASSERT_TRUE(Within(2000, [&] { return script.Pending() == 0; }));
  ProcessUntil(100, [] { return false; });  // no further tick may come
  ExpectDone(script);
  EXPECT_EQ(script.messages, QStringList{MeasurementFinishedMessage});
  EXPECT_EQ(loopLevelAtMessage, baseLoopLevel);
  // Stamps 0, 0.8, ... 9.6 run on; 10.4 stops, and that reading still counts.
  EXPECT_EQ(measurement_.sampleCount(), 14);
  ASSERT_EQ(Data().size(0), 14u);
  EXPECT_NEAR(Data().points(0).back().time, 10.4, 1e-6);
  // The timer is stopped and the start action shows "Start" again.
  EXPECT_FALSE(window_->acquisitionTimer->isActive());
  EXPECT_EQ(Action("EKSStart")->text(), "Start");
}

TEST_F(MeasurementRunTest, ACycleWaitsForNothingAndStopEndsItAtItsNextStep) {
  StartLoggedIn();
  NewProject({kPt100, kPt100, kPt100, kPt100});
  WaitForConversions();
  const int baseLoopLevel = QThread::currentThread()->loopLevel();
  std::vector<int> loopLevels;  // at every read
  // Wraps the library's real getValue to record the event-loop level at each read, then forwards
  // the call unchanged.
  unitCalls().getValue = [&, real = unitCalls().getValue](std::int16_t handle, std::int32_t channel,
                                                          std::int32_t *value,
                                                          std::int16_t filtered) {
    loopLevels.push_back(QThread::currentThread()->loopLevel());
    return real(handle, channel, value, filtered);
  };
  Action("EKSStart")->trigger();      // the steady clock: a cycle lasts 3.2 s of pauses
  window_->acquisitionTimer->stop();  // this test runs its one cycle itself

  QElapsedTimer elapsed;
  elapsed.start();
  // Runs the first step of a cycle by hand: it reads channel 1 and returns at once, leaving the
  // cycle in progress.
  window_->runAcquisitionCycle();
  EXPECT_LT(elapsed.elapsed(), 200) << "the cycle's first step returns to the event loop";
  EXPECT_TRUE(window_->acquisitionCycle().InProgress());
  EXPECT_EQ(loopLevels.size(), 1u);
  // After a pause of 0.8 s the cycle reads channel 2.
  ProcessUntil(1000, [] { return false; });
  EXPECT_EQ(loopLevels.size(), 2u) << "the second channel is read one pause later";

  Action("EKSStart")->trigger();  // Stop, during the second pause
  // The cycle must end at its next step after Stop, within one pause.
  ASSERT_TRUE(Within(1500, [this] { return !window_->acquisitionCycle().InProgress(); }));
  EXPECT_EQ(loopLevels.size(), 2u) << "nothing is read after Stop";
  // Every read ran at the base loop level, so no step nests an event loop.
  EXPECT_EQ(loopLevels, std::vector<int>(loopLevels.size(), baseLoopLevel));
  EXPECT_EQ(measurement_.state(), UnsavedMeasurement);
  // A cycle stopped before its end adds no sample and no point on any channel.
  EXPECT_EQ(measurement_.sampleCount(), 0);
  EXPECT_EQ(Data().maxSize(), 0u);
  EXPECT_EQ(Label("ST_CH1")->text(), "----------");
}

TEST_F(MeasurementRunTest, CyclesFollowOneAnotherAtTheDesignedRateOnTheSteadyClock) {
  StartLoggedIn();
  NewProject({kPt100, kOff, kOff, kOff});
  WaitForConversions();
  QElapsedTimer elapsed;
  Action("EKSStart")->trigger();
  elapsed.start();
  ProcessUntil(5000, [] { return false; });
  const double seconds = static_cast<double>(elapsed.elapsed()) / 1000;
  Action("EKSStart")->trigger();
  // A cycle every 0.8 s, the first one 0.8 s after Start, each recorded at its end.
  const int designed = static_cast<int>(std::floor(seconds / 0.8)) - 1;
  EXPECT_NEAR(measurement_.sampleCount(), designed, 1) << seconds << " s";
  const auto &points = Data().points(0);
  ASSERT_GE(points.size(), 2u);
  for (std::size_t i = 1; i < points.size(); ++i)
    EXPECT_NEAR(points[i].time - points[i - 1].time, 0.8, 0.1) << i;
}

TEST_F(MeasurementRunTest, OnlyReadingsThatDeliveredAValueAreShownAndPlotted) {
  StartLoggedIn();
  NewProject({kPt100, kOff, kPt100, kOff});
  // The unit as scripted, tick by tick: the statuses of channel 1 and channel 3. 37 (no sample)
  // and any other failure leave the channel's fields and series alone; 280 (not new) counts as
  // a value.
  struct Tick {
    // Per tick, the status the script returns for CH_1 and for CH_3.
    std::uint32_t ch1, ch3;
  };
  // Tick 3 fails channel 3 with status 4 while channel 1 succeeds; tick 4 fails both with 37.
  const Tick script[] = {{0, 0}, {37, 0}, {280, 0}, {0, 4}, {37, 37}, {0, 0}};
  std::vector<std::int32_t> channelsRead;
  int reads = 0;
  unitCalls().getValue = [&](std::int16_t, std::int32_t channel, std::int32_t *value,
                             std::int16_t filtered) -> std::uint32_t {
    EXPECT_EQ(filtered, measurement_.isFiltered() ? 1 : 0);
    channelsRead.push_back(channel);
    // Two reads per tick, CH_1 then CH_3, so reads 0 and 1 belong to tick 0, reads 2 and 3 to tick
    // 1.
    const int tick = reads++ / 2;
    *value = (tick + 1) * 1000 + channel;  // shown as tick + 1 + channel / 1000
    return channel == 1 ? script[tick].ch1 : script[tick].ch3;
  };
  RunClockAhead();
  Action("EKSStart")->trigger();
  window_->acquisitionTimer->stop();  // the ticks are run one by one here

  QLabel *ch1 = Label("ST_CH1");
  QLabel *ch3 = Label("ST_CH3");
  PanelWindow *panel = window_->Panel();
  struct Shown {
    double ch1, ch3;
    int count;  // a tick in which no channel gave a value is not counted
  };
  // Traced: tick 1 keeps CH_1 at 1.001 and shows 2.003; tick 3 shows 4.001 but keeps 3.003; tick 4
  // changes nothing and is not counted, so tick 5 is the fifth sample.
  const Shown shown[] = {{1.001, 1.003, 1}, {1.001, 2.003, 2}, {3.001, 3.003, 3},
                         {4.001, 3.003, 4}, {4.001, 3.003, 4}, {6.001, 6.003, 5}};
  for (int tick = 0; tick < 6; ++tick) {
    SCOPED_TRACE(tick);
    RunOneCycle();
    EXPECT_EQ(ch1->text(), FormatReading(shown[tick].ch1));
    EXPECT_EQ(ch3->text(), FormatReading(shown[tick].ch3));
    EXPECT_EQ(panel->ValueField(1)->text(), ch1->text());
    EXPECT_EQ(panel->ValueField(3)->text(), ch3->text());
    EXPECT_EQ(measurement_.sampleCount(), shown[tick].count);
  }
  // Both enabled channels are read on every tick, whatever the other returned.
  EXPECT_EQ(channelsRead, (std::vector<std::int32_t>{1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3}));

  // Stamps follow the reads 0.8 s apart in a 1.6 s cycle, whatever the other channel got.
  auto points = [this](int channel) {
    return std::vector<MeasurementPoint>(Data().points(channel).begin(),
                                         Data().points(channel).end());
  };
  const std::vector<MeasurementPoint> ch1Points = points(0), ch3Points = points(2);
  ASSERT_EQ(ch1Points.size(), 4u);
  ASSERT_EQ(ch3Points.size(), 4u);
  // A 1.6 s cycle: CH_1 delivered at ticks 0, 2, 3 and 5, giving stamps 0, 3.2, 4.8 and 8.0; CH_3
  // at ticks 0, 1, 2 and 5, read 0.8 s later in each.
  const double ch1Times[] = {0.0, 3.2, 4.8, 8.0}, ch1Values[] = {1.001, 3.001, 4.001, 6.001};
  const double ch3Times[] = {0.8, 2.4, 4.0, 8.8}, ch3Values[] = {1.003, 2.003, 3.003, 6.003};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(ch1Points[i].time, ch1Times[i], 1e-9);
    EXPECT_DOUBLE_EQ(ch1Points[i].value, ch1Values[i]);
    EXPECT_NEAR(ch3Points[i].time, ch3Times[i], 1e-9);
    EXPECT_DOUBLE_EQ(ch3Points[i].value, ch3Values[i]);
  }
  // Off channels plot at each of the five counted ticks, unlike the enabled ones.
  EXPECT_EQ(Data().size(1), 5u) << "a channel that is off plots at every counted tick";
  EXPECT_EQ(Data().size(3), 5u);
  Action("EKSStart")->trigger();
}

TEST_F(MeasurementRunTest, OnlyTheMarkerOfAnUnknownTypeIsShownAsZero) {
  StartLoggedIn();
  NewProject({kPt100, kOff, kOff, kOff});
  // The scripted getValue returns success for every channel, so CH_2 is read and its value goes
  // through the marker conversion.
  measurement_.channelModes()[1].type = InvalidSettings;  // read, but converted to the -1 marker
  unitCalls().getValue = [](std::int16_t, std::int32_t channel, std::int32_t *value,
                            std::int16_t) -> std::uint32_t {
    *value = channel == 1 ? -5000 : 12345;
    return 0;
  };
  RunClockAhead();
  Action("EKSStart")->trigger();
  window_->acquisitionTimer->stop();
  RunOneCycle();
  EXPECT_EQ(Label("ST_CH1")->text(), FormatReading(-5.0));
  // The -1 marker of an unknown type is shown and plotted as 0, at CH_2's read time of 0.8.
  EXPECT_EQ(Label("ST_CH2")->text(), "0");
  ASSERT_EQ(Data().size(1), 1u);
  // CH_1's raw -5000 is shown and stored as -5, a negative reading kept as any other.
  EXPECT_EQ(Data().points(0)[0], (MeasurementPoint{0.0, -5.0}));
  EXPECT_NEAR(Data().points(1)[0].time, 0.8, 1e-9);
  EXPECT_EQ(Data().points(1)[0].value, 0.0);
  Action("EKSStart")->trigger();
}

TEST_F(MeasurementRunTest, ALostUnitEndsTheMeasurementWhichKeepsItsPointsAndCanBeSaved) {
  StartLoggedIn();
  NewProject({kPt100, kOff, kOff, kOff});
  WaitForConversions();
  RunClockAhead();
  ModalScript script;
  script.Expect("MessageForm", script.Message());
  Action("EKSStart")->trigger();
  ASSERT_TRUE(Within(3000, [this] { return measurement_.sampleCount() >= 3; }));
  auto faults = Unit().faults();
  faults.ignore_keep_alives = true;  // the library declares contact lost within two intervals
  Unit().set_faults(faults);
  // Waits up to 9 s for the library to give up and the measurement to end.
  ASSERT_TRUE(Within(9000, [this] { return measurement_.state() == UnsavedMeasurement; }));
  ASSERT_TRUE(Within(2000, [&] { return script.Pending() == 0; }));
  const int samples = measurement_.sampleCount();
  ProcessUntil(100, [] { return false; });  // nothing runs on
  ExpectDone(script);
  EXPECT_EQ(script.messages, QStringList{NoResponseMessage});
  // The connection keeps the library's last status, 7 after the contact was lost.
  EXPECT_EQ(connection_.lastStatus(), 7u);

  // Stopped as by Stop: menus, fields, timer.
  EXPECT_FALSE(measurement_.isRunning());
  EXPECT_FALSE(window_->acquisitionTimer->isActive());
  EXPECT_EQ(Action("EKSStart")->text(), "Start");
  EXPECT_TRUE(window_->findChild<QMenu *>("Projekt")->menuAction()->isEnabled());
  EXPECT_EQ(Label("ST_CH1")->text(), "----------");
  EXPECT_EQ(measurement_.sampleCount(), samples);
  for (int ch = 0; ch < 4; ++ch)
    EXPECT_EQ(Data().size(ch), static_cast<std::size_t>(samples)) << "one point per counted tick";

  // Start needs the unit opened again.
  {
    ModalScript again;
    again.Expect("MessageForm", again.Message());
    // Start after the loss only shows a message; the unit must be opened again through a new
    // project.
    Action("EKSStart")->trigger();
    ASSERT_TRUE(Within(2000, [&] { return again.Pending() == 0; }));
    ExpectDone(again);
    EXPECT_EQ(again.messages, QStringList{"Nie utworzono nowego projektu."});
    EXPECT_FALSE(measurement_.isRunning());
  }

  // The measurement saves with one row per counted tick, each with its reading.
  const QString file = QDir::current().filePath("lost.vorn");
  {
    ModalScript save;
    save.Expect("SaveDialog1", TypeFileName(file));
    Action("SaveProj")->trigger();
    ExpectDone(save);
  }
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  // One row per counted tick, and every row carries CH_1's reading, so no row was written for a
  // tick without a value.
  EXPECT_EQ(bytes.count("\r\n"), 22 + samples);
  EXPECT_EQ(bytes.count("          25.000 "), samples) << "no rows without a reading";

  // New project opens the unit again, and a measurement runs.
  Unit().set_faults({});
  // NewProject opens the unit again, after the faults were cleared.
  NewProject({kPt100, kOff, kOff, kOff});
  Action("EKSStart")->trigger();
  EXPECT_TRUE(measurement_.isRunning());
  ASSERT_TRUE(Within(3000, [this] { return measurement_.sampleCount() >= 2; }));
  Action("EKSStart")->trigger();
}

TEST_F(MeasurementRunTest, ContactLostWithinACycleKeepsWhatWasReadBeforeIt) {
  StartLoggedIn();
  struct Case {
    int lostAtChannel;  // 1 or 3, both enabled; 2 and 4 are off
    int counted;
    std::size_t ch1Points, offPoints;
  };
  // Losing contact at CH_1 counts nothing; losing it at CH_3 keeps the tick with CH_1's reading,
  // one point on CH_1 and on each off channel, and none on CH_3.
  const Case cases[] = {{1, 0, 0, 0}, {3, 1, 1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lostAtChannel);
    // Marks the last run saved, so the second case's NewProject asks no question.
    measurement_.setState(NothingToSave);  // no question about the last run
    NewProject({kPt100, kOff, kPt100, kOff});
    unitCalls().getValue = [&c](std::int16_t, std::int32_t channel, std::int32_t *value,
                                std::int16_t) -> std::uint32_t {
      *value = 21500;
      // Status 7 only for the chosen channel; every other read succeeds with 21500.
      return channel == c.lostAtChannel ? 7 : 0;
    };
    RunClockAhead();
    ModalScript script;
    script.Expect("MessageForm", script.Message());
    Action("EKSStart")->trigger();
    window_->acquisitionTimer->stop();
    RunOneCycle();
    ASSERT_TRUE(Within(2000, [&] { return !script.messages.isEmpty(); }));
    ExpectDone(script);
    EXPECT_EQ(script.messages, QStringList{NoResponseMessage});
    EXPECT_EQ(measurement_.state(), UnsavedMeasurement);
    EXPECT_EQ(measurement_.sampleCount(), c.counted);
    EXPECT_EQ(Data().size(0), c.ch1Points);
    EXPECT_EQ(Data().size(1), c.offPoints);
    EXPECT_EQ(Data().size(2), 0u);
    // Restores the default library calls so the next case starts with its own getValue.
    ResetUnitCalls();
  }
}

TEST_F(MeasurementRunTest, ProjectFilesThatCannotBeWrittenOrReadLeaveTheStateAlone) {
  StartLoggedIn();
  NewProject({kPt100, kOff, kOff, kOff});
  WaitForConversions();
  RunClockAhead();
  Action("EKSStart")->trigger();
  ASSERT_TRUE(Within(3000, [this] { return measurement_.sampleCount() >= 2; }));
  Action("EKSStart")->trigger();
  const std::size_t points = Data().size(0);

  {
    ModalScript script;
    script.Expect("MessageForm", script.Message());
    // A path in a missing directory cannot be written; the message starts with
    // ProjectNotSavedMessage and may carry more detail.
    EXPECT_FALSE(SaveProjectFile(*window_, dir_.path() + "/missing/run.vorn"));
    ExpectDone(script);
    ASSERT_EQ(script.messages.size(), 1);
    EXPECT_TRUE(script.messages[0].startsWith(ProjectNotSavedMessage));
  }
  EXPECT_EQ(measurement_.state(), UnsavedMeasurement) << "nothing is lost";
  EXPECT_EQ(Data().size(0), points);

  // A file that cannot be opened changes nothing; one that is no project empties the charts.
  EXPECT_FALSE(OpenProjectFile(*window_, dir_.path() + "/none.vorn"));
  EXPECT_EQ(Data().size(0), points);
  EXPECT_EQ(project_.fileName(), QString());
  QFile other(dir_.path() + "/notes.vorn");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  // A file that opens but is no project shows the format message, empties the charts and still
  // records its name.
  other.write("Data pomiaru\r\n");
  other.close();
  ModalScript script;
  script.Expect("MessageForm", script.Message());
  EXPECT_FALSE(OpenProjectFile(*window_, other.fileName()));
  ExpectDone(script);
  EXPECT_EQ(script.messages, QStringList{InvalidProjectFormatMessage});
  EXPECT_EQ(Data().maxSize(), 0u);
  EXPECT_EQ(window_->Series(1)->count(), 0);
  EXPECT_EQ(project_.fileName(), "/notes.vorn");
}

TEST_F(MeasurementRunTest, OpeningNeverHoldsTheWindowAndACancelChangesNothing) {
  StartLoggedIn();
  NewProject({kPt100, kOff, kOff, kOff});
  WaitForConversions();
  RunClockAhead();
  Action("EKSStart")->trigger();
  ASSERT_TRUE(Within(3000, [this] { return measurement_.sampleCount() >= 2; }));
  Action("EKSStart")->trigger();
  const std::vector<MeasurementPoint> before(Data().points(0).begin(), Data().points(0).end());

  // Sparse files: gigabytes to read, next to nothing on the disk. A first word of gigabytes is
  // read for seconds, on the reader's thread, while the window shows the progress.
  auto sparse = [&](const QString &name, const QByteArray &start) {
    QFile file(dir_.path() + "/" + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(start);
    EXPECT_TRUE(file.resize(qint64{4} << 30));
    return file.fileName();
  };
  {
    ModalScript script;
    // The question about the unsaved run is answered with false, and opening goes on to the file
    // dialog.
    script.Expect("QuestionBox", script.Question(false));
    script.Expect("OpenDialog1", TypeFileName(sparse("slow.vorn", "Q")));
    script.Expect("OpenProgress", [](QWidget *w) {
      EXPECT_NE(qobject_cast<QProgressDialog *>(w), nullptr);
      // The progress window's only button cancels the read.
      w->findChild<QPushButton *>()->click();
    });
    Action("OpenProj")->trigger();
    ExpectDone(script);
  }
  // After a cancel the points are as before and no project counts as opened.
  EXPECT_EQ(std::vector<MeasurementPoint>(Data().points(0).begin(), Data().points(0).end()),
            before);
  EXPECT_FALSE(project_.isOpened());
  EXPECT_EQ(project_.fileName(), QString());

  // A file of another kind is refused at once: the message, and no progress window.
  ModalScript script;
  // A file starting with zero bytes is refused at once with the format message, while its name is
  // still recorded.
  script.Expect("OpenDialog1", TypeFileName(sparse("zeros.vorn", QByteArray())));
  script.Expect("MessageForm", script.Message());
  Action("OpenProj")->trigger();
  ExpectDone(script);
  EXPECT_EQ(script.messages, QStringList{InvalidProjectFormatMessage});
  EXPECT_EQ(project_.fileName(), "/zeros.vorn");
}

}  // namespace
