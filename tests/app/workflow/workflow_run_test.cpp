// Whole measurements through the real main window against a simulated unit: New project with the
// channel dialog, Start, ticks, Stop or the time limit, Save, Open and the information window. The
// clock runs ahead, so a measurement of minutes takes a fraction of a second.
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTimer>

#include "dialogs/form_czas.h"
#include "dialogs/panel_ch.h"
#include "dialogs/prog_info_form.h"
#include "main/acquisition.h"
#include "main/app_state.h"
#include "main/project_commands.h"
#include "main/shell_hooks.h"
#include "measure/project_file.h"
#include "workflow_fixture.h"

namespace {

using qm207::sim::ChannelSignal;
using qm207::sim::InputKind;

// Runs whole measurements through the main window against the simulated unit that the WorkflowTest
// fixture provides, checking labels, the panel, chart data, the saved file and the dialogs. Each
// test logs in, creates a project with four channel choices, usually waits for conversions and
// runs the clock ahead, then triggers EKSStart, which starts a run and, triggered again, stops it.
// Each enabled channel is read once per tick, 0.8 s apart, so the cycle is 0.8 s times the enabled
// channels and each point is stamped by its read's place in that sequence. Some tests stop Timer2
// and call Timer2Timer themselves to run single ticks, or replace unitCalls().getValue to script
// each read.
const ChannelChoice kPt100{MainMode::Temperature, SubMode::Pt100};
const ChannelChoice kNtc{MainMode::Temperature, SubMode::Ntc};
const ChannelChoice kOff{MainMode::Off};

class WorkflowRunTest : public WorkflowTest {
 protected:
  // Waits until the unit has sent some conversions of what the dialog enabled, so the first
  // tick finds samples.
  void WaitForConversions() {
    // Eight more packets than at entry, within three seconds, show the unit converting what the
    // channel dialog enabled; the short event spin afterwards lets the window take them in.
    const auto before = Unit().observations().packets_sent;
    ASSERT_TRUE(
        Unit().wait_until([before](const auto &seen) { return seen.packets_sent >= before + 8; },
                          std::chrono::seconds(3)));
    ProcessUntil(50, [] { return false; });
  }
  const MeasurementData &Data() { return MeasurementView::Of(*window_).data(); }
};

TEST_F(WorkflowRunTest, NewProjectStartTicksStopSaveOpenInformation) {
  Unit().set_channel(1, ChannelSignal{InputKind::platinum, 4, -5.0});
  // -5.0 on channel 1 checks that a negative reading survives display, plotting and saving.
  Unit().set_channel(3, ChannelSignal{InputKind::resistance, 4, 1000.0});  // NTC: x = 1
  Unit().set_channel(4, ChannelSignal{InputKind::platinum, 4, 21.5});
  StartLoggedIn();
  NewProject({kPt100, kOff, kNtc, kPt100});
  // Channels 1, 3 and 4 are on: three reads of 0.8 s give 2.4 s, which Timer2 takes in
  // milliseconds.
  EXPECT_DOUBLE_EQ(appState().CyclePeriod, 2.4);
  EXPECT_EQ(window_->Timer2->interval(), 2400);
  EXPECT_EQ(Label("ST_j3")->text(), "[ \u00B0C ]");
  WaitForConversions();
  RunClockAhead();

  Action("EKSStart")->trigger();
  ASSERT_TRUE(appState().Running);
  ASSERT_TRUE(Within(10000, [] { return appState().SampleCount >= 12; }));
  const QString shownWhileRunning = Label("ST_CH1")->text();
  // The same action stops the run, which leaves the measurement unsaved.
  Action("EKSStart")->trigger();
  ASSERT_EQ(appState().MeasurementState, UnsavedMeasurement);
  const int samples = appState().SampleCount;

  EXPECT_EQ(shownWhileRunning.toDouble(), -5.0) << "negative readings are shown as measured";
  EXPECT_EQ(Label("ST_CH1")->text(), "----------");
  // The panel resets to its own padded dash text, not the label's.
  EXPECT_EQ(window_->Panel()->ValueField(1)->text(), "          -----------");

  // Every tick gave every channel one point; the stamps follow the reads, 0.8 s apart.
  const MeasurementData &data = Data();
  for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(data.size(ch), static_cast<std::size_t>(samples)) << ch;
  for (int tick = 0; tick < samples; ++tick) {
    SCOPED_TRACE(tick);
    EXPECT_NEAR(data.points(0)[tick].time, 2.4 * tick, 1e-6);
    // Channel 3 is read second in each tick and channel 4 third, so their stamps sit 0.8 s and 1.6
    // s after channel 1's; tick 2, for example, gives 4.8, 5.6 and 6.4.
    EXPECT_NEAR(data.points(2)[tick].time, 2.4 * tick + 0.8, 1e-6);
    EXPECT_NEAR(data.points(3)[tick].time, 2.4 * tick + 1.6, 1e-6);
    EXPECT_EQ(data.points(1)[tick], (MeasurementPoint{0, 0})) << "an off channel plots (0, 0)";
    EXPECT_NEAR(data.points(0)[tick].value, -5.0, 0.002);
    EXPECT_NEAR(data.points(2)[tick].value, 58.276, 0.002);
    EXPECT_NEAR(data.points(3)[tick].value, 21.5, 0.002);
  }
  EXPECT_GT(window_->Series(1)->count(), 0);

  // Save.
  const QString file = QDir::current().filePath("run.vorn");  // the dialog starts here
  {
    ModalScript script;
    // TypeFileName answers the save dialog with the full path, which lies in the directory the
    // dialog starts in.
    script.Expect("SaveDialog1", TypeFileName(file));
    Action("SaveProj")->trigger();
    ExpectDone(script);
  }
  EXPECT_EQ(appState().MeasurementState, NothingToSave);
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  // Text lines end in CRLF; the checks compare the raw bytes as the file holds them.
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
  // Twenty-two line breaks come from the fixed part and one from each sample row, so 12 samples
  // would give 34.
  EXPECT_EQ(bytes.count("\r\n"), 22 + samples);
  // The first row: time 0.000 of tick 0, then channel 1's -5.000.
  EXPECT_TRUE(bytes.contains("\r\n     0.000           -5.000 "));

  // Open: the file replaces the charts' points and the project texts.
  {
    ModalScript script;
    script.Expect("OpenDialog1", TypeFileName(file));
    Action("OpenProj")->trigger();
    ExpectDone(script);
  }
  EXPECT_EQ(appState().ProjectOpened, 1);
  EXPECT_EQ(window_->ChannelSettings()->SettingsSaved(), 0);
  // Only the last path segment, with its slash, is kept as the project name.
  EXPECT_EQ(appState().ProjectFileName, "/run.vorn");
  EXPECT_EQ(appState().LoadedSampleCount, samples);
  EXPECT_EQ(appState().ChannelModes[2].description,
            "CH_3: Pomiar temperatury,termistor NTC,(4-przewodowy)");
  const MeasurementData &opened = Data();
  ASSERT_EQ(opened.size(3), static_cast<std::size_t>(samples));
  // Times come back within half a millisecond, since the rows hold three decimals.
  EXPECT_NEAR(opened.points(3)[samples - 1].time, 2.4 * (samples - 1) + 1.6, 0.0005);
  EXPECT_NEAR(opened.points(2)[0].value, 58.276, 0.002);

  // Information on the opened project.
  {
    ModalScript script;
    // The checks run while the information window is modal; Button1 closes it so that the action
    // returns.
    script.Expect("ProgInfoForm", [samples](QWidget *w) {
      auto *form = dynamic_cast<TProgInfoForm *>(w);
      EXPECT_FALSE(form->GroupBox3->isHidden());
      EXPECT_EQ(form->ST_user->text(), "laborant");
      EXPECT_EQ(form->ST_probki->text(), QString::number(samples));
      EXPECT_EQ(form->GroupBox3->title(), "    Otwarty projekt: [...]/run.vorn   ");
      EXPECT_TRUE(form->ST[4]->text().startsWith(' ')) << "the serial line keeps its blank";
      EXPECT_EQ(form->L_CHinfo[0]->text(), "CH_1: Pomiar temperatury, PT100 (4-przewodowy)");
      form->Button1->click();
    });
    Action("Info")->trigger();
    ExpectDone(script);
  }
}

TEST_F(WorkflowRunTest, TheTimeLimitStopsAtTheFirstStampThatReachesIt) {
  StartLoggedIn();
  NewProject({kPt100, kOff, kOff, kOff});
  {
    ModalScript script;
    script.Expect("FormCzas", [](QWidget *w) {
      auto *form = dynamic_cast<TFormCzas *>(w);
      // Unticking unlimited, typing 10 and confirming sets a 10 s limit, and the untouched filter
      // box stays on.
      form->CB_TimeBezLimitu->click();
      form->E_CzasPom->setText("10");
      form->B_ZatwCzas->click();
    });
    Action("SetTimePom")->trigger();
    ExpectDone(script);
  }
  EXPECT_EQ(appState().TimeLimit, 10.0);
  EXPECT_TRUE(appState().Filtered);
  WaitForConversions();
  RunClockAhead();

  ModalScript script;
  // The message box that announces the finished measurement is expected exactly once.
  script.Expect("MessageForm", script.Message());
  Action("EKSStart")->trigger();
  ASSERT_TRUE(Within(10000, [] { return appState().MeasurementState == UnsavedMeasurement; }));
  // Waits until the expected message box has been shown and answered.
  ASSERT_TRUE(Within(2000, [&] { return script.Pending() == 0; }));
  ProcessUntil(100, [] { return false; });  // no further tick may come
  ExpectDone(script);
  EXPECT_EQ(script.messages, QStringList{MeasurementFinishedMessage});
  // Stamps 0, 0.8, ... 9.6 run on; 10.4 stops, and that reading still counts.
  EXPECT_EQ(appState().SampleCount, 14);
  ASSERT_EQ(Data().size(0), 14u);
  // 13 × 0.8 = 10.4 is the 14th stamp and the first at or above 10.
  EXPECT_NEAR(Data().points(0).back().time, 10.4, 1e-6);
  // The run is fully stopped: no timer, and the action reads Start again.
  EXPECT_FALSE(window_->Timer2->isActive());
  EXPECT_EQ(Action("EKSStart")->text(), "Start");
}

TEST_F(WorkflowRunTest, StopDuringTheReadPausesEndsTheTickAtOnceAndTheLoopRuns) {
  StartLoggedIn();
  // No RunClockAhead here, so each 0.8 s pause takes real time; four channels make the 3.2 s tick.
  NewProject({kPt100, kPt100, kPt100, kPt100});
  WaitForConversions();
  Action("EKSStart")->trigger();  // the steady clock: a tick lasts 3.2 s of pauses
  window_->Timer2->stop();        // this test runs its one tick itself

  int beats = 0;
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++beats; });
  heartbeat.start(20);
  // Fires from the event loop that the tick's first pause runs, 300 ms in and well inside its 800
  // ms.
  QTimer::singleShot(300, window_.get(), [this] { Action("EKSStart")->trigger(); });
  QElapsedTimer elapsed;
  elapsed.start();
  // Runs one tick directly and returns only when it ends, so the elapsed time shows where Stop cut
  // it.
  window_->Timer2Timer();
  const qint64 ms = elapsed.elapsed();

  // At least 250 ms because Stop arrives at 300; under 750 means the first 800 ms pause was not
  // completed.
  EXPECT_GE(ms, 250);
  EXPECT_LT(ms, 750) << "Stop came during the first pause; the tick must not go on";
  // About 15 beats fit into 300 ms at 20 ms each; 5 shows the loop was not blocked.
  EXPECT_GE(beats, 5) << "the event loop ran during the pause";
  EXPECT_EQ(appState().MeasurementState, UnsavedMeasurement);
  // Stop came before any read, so no sample is counted and no channel has a point.
  EXPECT_EQ(appState().SampleCount, 0);
  EXPECT_EQ(Data().maxSize(), 0u);
  EXPECT_EQ(Label("ST_CH1")->text(), "----------");
}

TEST_F(WorkflowRunTest, OnlyReadingsThatDeliveredAValueAreShownAndPlotted) {
  StartLoggedIn();
  NewProject({kPt100, kOff, kPt100, kOff});
  // The unit as scripted, tick by tick: the statuses of channel 1 and channel 3. 37 (no sample)
  // and any other failure leave the channel's fields and series alone; 280 (not new) counts as
  // a value.
  struct Tick {
    std::uint32_t ch1, ch3;
  };
  const Tick script[] = {{0, 0}, {37, 0}, {280, 0}, {0, 4}, {0, 0}};
  std::vector<std::int32_t> channelsRead;
  int reads = 0;
  // Each call records the channel and answers with a value and a status taken from the script.
  unitCalls().getValue = [&](std::int16_t, std::int32_t channel, std::int32_t *value,
                             std::int16_t filtered) -> std::uint32_t {
    EXPECT_EQ(filtered, appState().Filtered ? 1 : 0);
    channelsRead.push_back(channel);
    // Two channels are read per tick, so halving the call count gives the tick: calls 0 and 1 are
    // tick 0, calls 2 and 3 tick 1.
    const int tick = reads++ / 2;
    *value = (tick + 1) * 1000 + channel;  // shown as tick + 1 + channel / 1000
    return channel == 1 ? script[tick].ch1 : script[tick].ch3;
  };
  RunClockAhead();
  Action("EKSStart")->trigger();
  window_->Timer2->stop();  // the ticks are run one by one here

  QLabel *ch1 = Label("ST_CH1");
  QLabel *ch3 = Label("ST_CH3");
  TPanelCH *panel = window_->Panel();
  struct Shown {
    double ch1, ch3;
  };
  // Tick 1: channel 1 gets 37 and keeps 1.001 while channel 3 moves to 2.003; tick 2: 280 counts,
  // so 3.001; tick 3: channel 3 gets 4 and keeps 3.003.
  const Shown shown[] = {
      {1.001, 1.003}, {1.001, 2.003}, {3.001, 3.003}, {4.001, 3.003}, {5.001, 5.003}};
  for (int tick = 0; tick < 5; ++tick) {
    SCOPED_TRACE(tick);
    window_->Timer2Timer();
    EXPECT_EQ(ch1->text(), FormatReading(shown[tick].ch1));
    EXPECT_EQ(ch3->text(), FormatReading(shown[tick].ch3));
    EXPECT_EQ(panel->ValueField(1)->text(), ch1->text());
    EXPECT_EQ(panel->ValueField(3)->text(), ch3->text());
    EXPECT_EQ(appState().SampleCount, tick + 1) << "every tick is counted";
  }
  // Only the two enabled channels are read, channel 1 before channel 3 in each tick.
  EXPECT_EQ(channelsRead, (std::vector<std::int32_t>{1, 3, 1, 3, 1, 3, 1, 3, 1, 3}));

  // Stamps follow the reads 0.8 s apart in a 1.6 s cycle, whatever the other channel got.
  auto points = [this](int channel) {
    return std::vector<MeasurementPoint>(Data().points(channel).begin(),
                                         Data().points(channel).end());
  };
  const std::vector<MeasurementPoint> ch1Points = points(0), ch3Points = points(2);
  ASSERT_EQ(ch1Points.size(), 4u);
  ASSERT_EQ(ch3Points.size(), 4u);
  // Channel 1 has points on ticks 0, 2, 3 and 4, at 1.6 s times the tick; channel 3 on ticks 0, 1,
  // 2 and 4, 0.8 s later; tick 4, for example, gives 6.4 and 7.2.
  const double ch1Times[] = {0.0, 3.2, 4.8, 6.4}, ch1Values[] = {1.001, 3.001, 4.001, 5.001};
  const double ch3Times[] = {0.8, 2.4, 4.0, 7.2}, ch3Values[] = {1.003, 2.003, 3.003, 5.003};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(ch1Points[i].time, ch1Times[i], 1e-9);
    EXPECT_DOUBLE_EQ(ch1Points[i].value, ch1Values[i]);
    EXPECT_NEAR(ch3Points[i].time, ch3Times[i], 1e-9);
    EXPECT_DOUBLE_EQ(ch3Points[i].value, ch3Values[i]);
  }
  EXPECT_EQ(Data().size(1), 5u) << "a channel that is off plots at every tick";
  EXPECT_EQ(Data().size(3), 5u);
  Action("EKSStart")->trigger();
}

TEST_F(WorkflowRunTest, OnlyTheMarkerOfAnUnknownTypeIsShownAsZero) {
  StartLoggedIn();
  NewProject({kPt100, kOff, kOff, kOff});
  // Index 1 is channel 2, which NewProject turned off.
  appState().ChannelModes[1].type = InvalidSettings;  // read, but converted to the -1 marker
  unitCalls().getValue = [](std::int16_t, std::int32_t channel, std::int32_t *value,
                            std::int16_t) -> std::uint32_t {
    *value = channel == 1 ? -5000 : 12345;
    return 0;
  };
  RunClockAhead();
  Action("EKSStart")->trigger();
  window_->Timer2->stop();
  window_->Timer2Timer();
  EXPECT_EQ(Label("ST_CH1")->text(), FormatReading(-5.0));
  EXPECT_EQ(Label("ST_CH2")->text(), "0");
  ASSERT_EQ(Data().size(1), 1u);
  EXPECT_EQ(Data().points(0)[0], (MeasurementPoint{0.0, -5.0}));
  // Channel 2 is read second, hence 0.8 s.
  EXPECT_NEAR(Data().points(1)[0].time, 0.8, 1e-9);
  EXPECT_EQ(Data().points(1)[0].value, 0.0);
  Action("EKSStart")->trigger();
}

TEST_F(WorkflowRunTest, ALostUnitIsReportedOnceAndItsChannelGetsNoPoints) {
  StartLoggedIn();
  NewProject({kPt100, kOff, kOff, kOff});
  WaitForConversions();
  RunClockAhead();
  ModalScript script;
  script.Expect("MessageForm", script.Message());
  Action("EKSStart")->trigger();
  // A few ticks with contact come first, so points exist before the loss.
  ASSERT_TRUE(Within(3000, [] { return appState().SampleCount >= 3; }));
  auto faults = Unit().faults();
  faults.ignore_keep_alives = true;  // the library declares contact lost within two intervals
  Unit().set_faults(faults);
  // Waits until the one expected message has been answered.
  ASSERT_TRUE(Within(9000, [&] { return script.Pending() == 0; }));
  const std::size_t points = Data().size(0);
  const int samples = appState().SampleCount;
  // Twenty more ticks after the message give it every chance to repeat, and they show that ticks
  // still run and count.
  ASSERT_TRUE(Within(3000, [&] { return appState().SampleCount >= samples + 20; }));
  ExpectDone(script);
  EXPECT_EQ(script.messages, QStringList{NoResponseMessage}) << "once per measurement";
  EXPECT_EQ(appState().LastStatus, 7u);
  EXPECT_EQ(Data().size(0), points) << "readings without a value add no point";
  Action("EKSStart")->trigger();
}

TEST_F(WorkflowRunTest, ProjectFilesThatCannotBeWrittenOrReadLeaveTheStateAlone) {
  StartLoggedIn();
  NewProject({kPt100, kOff, kOff, kOff});
  WaitForConversions();
  RunClockAhead();
  Action("EKSStart")->trigger();
  ASSERT_TRUE(Within(3000, [] { return appState().SampleCount >= 2; }));
  Action("EKSStart")->trigger();
  const std::size_t points = Data().size(0);

  {
    ModalScript script;
    script.Expect("MessageForm", script.Message());
    // The missing subdirectory makes the write fail; the message starts with the fixed text and
    // may carry more after it.
    EXPECT_FALSE(shellHooks().writeProjectFile(*window_, dir_.path() + "/missing/run.vorn"));
    ExpectDone(script);
    ASSERT_EQ(script.messages.size(), 1);
    EXPECT_TRUE(script.messages[0].startsWith(ProjectNotSavedMessage));
  }
  EXPECT_EQ(appState().MeasurementState, UnsavedMeasurement) << "nothing is lost";
  EXPECT_EQ(Data().size(0), points);

  // A file that cannot be opened changes nothing; one that is no project empties the charts.
  EXPECT_FALSE(shellHooks().readProjectFile(*window_, dir_.path() + "/none.vorn"));
  EXPECT_EQ(Data().size(0), points);
  EXPECT_EQ(appState().ProjectFileName, QString());
  QFile other(dir_.path() + "/notes.vorn");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  // A single line, without the first header line that a saved file begins with, so the format
  // check refuses it.
  other.write("Data pomiaru\r\n");
  other.close();
  ModalScript script;
  script.Expect("MessageForm", script.Message());
  EXPECT_FALSE(shellHooks().readProjectFile(*window_, other.fileName()));
  ExpectDone(script);
  EXPECT_EQ(script.messages, QStringList{InvalidProjectFormatMessage});
  EXPECT_EQ(Data().maxSize(), 0u);
  EXPECT_EQ(window_->Series(1)->count(), 0);
  // The file name is taken even though the content was refused.
  EXPECT_EQ(appState().ProjectFileName, "/notes.vorn");
}

}  // namespace
