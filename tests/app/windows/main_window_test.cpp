// The main window against a simulated unit: start-up and login, the folders and the log line,
// New project with the unit information, the "Error code: 3" path, the measurement states and
// the menu they enable, saving, opening, logging out, the language switch and closing.
#include "windows/main_window.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "UsbQm207.h"
#include "charts/formatted_axis.h"
#include "main_window_fixture.h"
#include "measure/project_file.h"
#include "measurement/clock_text.h"
#include "named_child.h"
#include "screenshot.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/quit_request.h"
#include "session/session.h"
#include "session/ui_wait.h"
#include "session/unit_connection.h"
#include "windows/channel_settings_dialog.h"
#include "windows/panel_window.h"

namespace {
// Builds the expected log line: today's date text, fixed runs of spaces, the user and a newline.
// Tests compare the whole log file with concatenations of these lines, so any change to the
// spacing breaks them.
QString LogLine(const QString &user) {
  return QString("Data logowania:   %1          User:   %2\n").arg(CurrentDateText(), user);
}

QString Caption(QAction *action) {
  return action->text();
}
}  // namespace

// The script records the window's visibility while the PasswordForm is active, then performs the
// login itself. StartWindow returns true only after a successful login, unlike the cancelled start
// further down.
TEST_F(MainWindowTest, StartUpShowsTheWindowOnlyAfterTheLogin) {
  ModalScript script;
  bool visibleAtLogin = true;
  script.Expect("PasswordForm", [&](QWidget *w) {
    visibleAtLogin = window_->isVisible();
    ModalScript::Login("laborant", "morwinek")(w);
  });
  ASSERT_TRUE(StartWindow(script));
  EXPECT_FALSE(visibleAtLogin);
  EXPECT_TRUE(window_->isVisible());

  EXPECT_EQ(window_->objectName(), "ProgWin");
  EXPECT_EQ(window_->windowTitle(), "KALIX v_1.1");
  EXPECT_EQ(window_->minimumSize(), QSize(1024, 750));
  EXPECT_EQ(window_->maximumSize(), QSize(1024, 750));
  // The clock runs from start-up at 500 ms, while the acquisition timer stays idle until a project
  // is started.
  EXPECT_TRUE(window_->clockTimer->isActive());
  EXPECT_EQ(window_->clockTimer->interval(), 500);
  EXPECT_FALSE(window_->acquisitionTimer->isActive());
  // Info and SetTimePom stay disabled until a New project succeeds, where both become enabled.
  EXPECT_FALSE(Action("Info")->isEnabled());
  EXPECT_FALSE(Action("SetTimePom")->isEnabled());
  EXPECT_TRUE(Action("NewProj")->isEnabled());
  EXPECT_EQ(measurement_.state(), NothingToSave);
  EXPECT_EQ(session_.loginUser(), "laborant");

  // The expected series colour for each channel, indexed by channel minus one.
  static const char *colours[] = {"#00ff00", "#ff00ff", "#00ffff", "#ffff00"};
  for (int channel = 1; channel <= 4; ++channel) {
    SCOPED_TRACE(channel);
    QChartView *view = window_->findChild<QChartView *>(QString("CH_%1").arg(channel));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(497, 345));
    EXPECT_EQ(view->chart()->title(), QString("CH_%1").arg(channel));
    EXPECT_EQ(window_->Series(channel)->color().name(), colours[channel - 1]);
    EXPECT_EQ(window_->TimeAxis(channel)->titleText(), "czas [s]");
    EXPECT_EQ(window_->TimeAxis(channel)->pattern(), "#,##0.0###");
    EXPECT_EQ(window_->ValueAxis(channel)->pattern(), "#,##0.000###");
    // Before any project, each value label shows dashes and each unit label shows empty brackets.
    EXPECT_EQ(Text(qPrintable(QString("ST_CH%1").arg(channel))), "----------");
    EXPECT_EQ(Text(qPrintable(QString("ST_j%1").arg(channel))), "[   ]");
  }
  // With 497x345 views, CH_4 at (512, 352) sits in the lower right of the 1024x750 window.
  EXPECT_EQ(window_->findChild<QChartView *>("CH_4")->pos(), QPoint(512, 352));
}

// Each row is checked in Polish at start-up, in English after ANG, and in Polish again after PL.
TEST_F(MainWindowTest, MenuCaptionsFollowTheLanguage) {
  StartLoggedIn();
  struct Row {
    const char *name;
    const char *polish;
    const char *english;
  };
  const Row rows[] = {
      {"ProjektItem", "&Projekt", "&Project"},
      {"NewProj", "&Nowy", "&New"},
      {"OpenProj", "&Otwórz", "&Open"},
      {"Info", "Informacje o projekcie", "About project"},
      {"SaveProj", "&Zapisz jako...", "&Save as..."},
      {"LogOut", "Wyloguj", "Logging out"},
      {"Konczenie", "Zakończ", "Exit"},
      {"ProgInfoItem", "&Eksperyment", "&Experiment"},
      {"EKSStart", "Start", "Start"},
      {"EKSPanel", "Panel", "Panel"},
      {"SetTimePom", "&Ustawienia", "&Setting"},
      {"ToolsItem", "Narzędzia", "Tools"},
      {"LanguageItem", "Język", "Language"},
      {"PL", "polski", "polish"},
      {"Oprogramie1", "O programie...", "About..."},
  };
  for (const Row &row : rows) EXPECT_EQ(Caption(Action(row.name)), QString::fromUtf8(row.polish));
  // The one caption the start-up and the switch to Polish disagree on.
  EXPECT_EQ(Caption(Action("ANG")), "angielski");

  // Switching the language also retitles every time axis and the channel settings dialog, which is
  // retranslated even though it is not shown.
  Action("ANG")->trigger();
  EXPECT_EQ(session_.language(), LanguageEnglish);
  for (const Row &row : rows) EXPECT_EQ(Caption(Action(row.name)), QString::fromUtf8(row.english));
  EXPECT_EQ(Caption(Action("ANG")), "english");
  for (int channel = 1; channel <= 4; ++channel)
    EXPECT_EQ(window_->TimeAxis(channel)->titleText(), "time [s]");
  EXPECT_EQ(window_->ChannelSettings()->windowTitle(), "Channel setting");

  Action("PL")->trigger();
  EXPECT_EQ(session_.language(), LanguagePolish);
  for (const Row &row : rows) EXPECT_EQ(Caption(Action(row.name)), QString::fromUtf8(row.polish));
  EXPECT_EQ(Caption(Action("ANG")), " angielski");
  EXPECT_EQ(window_->TimeAxis(1)->titleText(), "czas [s]");
  EXPECT_EQ(window_->ChannelSettings()->windowTitle(), "Ustawienia kanałów");
}

// Checks texts that Qt itself supplies rather than the window, so they change only through the
// translation Qt uses.
TEST_F(MainWindowTest, QtsOwnDialogTextsFollowTheLanguage) {
  StartLoggedIn();
  // The save dialog's title and Cancel button, and the Yes button of a standard box.
  auto texts = [this] {
    QCoreApplication::processEvents();  // the change of language reaches windows as an event
    // A button box can be found only if the save dialog is built from Qt widgets. findChild
    // without a name takes the first button box.
    auto *buttons = window_->saveDialog->findChild<QDialogButtonBox *>();
    // A new box is built on each call, so its Yes text reflects the translation in force at that
    // moment.
    QMessageBox box(QMessageBox::Warning, "", "", QMessageBox::Yes | QMessageBox::No);
    return QStringList{window_->saveDialog->windowTitle(),
                       buttons->button(QDialogButtonBox::Cancel)->text(),
                       box.button(QMessageBox::Yes)->text()}
        .join('|')
        .toStdString();
  };
  EXPECT_EQ(texts(), "Zachowaj jako|Anuluj|&Tak");
  Action("ANG")->trigger();
  EXPECT_EQ(texts(), "Save As|Cancel|&Yes");
  Action("PL")->trigger();
  EXPECT_EQ(texts(), "Zachowaj jako|Anuluj|&Tak");
}

// Logging in appends one line to the log and makes Pomiary/<user> under the start folder the
// current folder. The save dialog starts there.
TEST_F(MainWindowTest, LoginWritesOneLogLineAndEntersTheUserFolder) {
  StartLoggedIn("badacz_a", "LAWINA");
  EXPECT_EQ(LogFileText(), LogLine("badacz_a"));
  EXPECT_EQ(QDir::currentPath(), QDir(StartFolder()).filePath("Pomiary/badacz_a"));
  EXPECT_EQ(window_->saveDialog->directory().absolutePath(), QDir::currentPath());
  EXPECT_EQ(session_.loginInfo().UserName, "badacz_a");
  EXPECT_EQ(session_.loginInfo().DataFolder, "Pomiary");
  EXPECT_EQ(session_.loginInfo().ProjectDate, CurrentDateText());

  // A second login keeps the earlier line and adds its own.
  ModalScript script;
  script.Expect("PasswordForm", ModalScript::Login("gosc1", "kasztanek"));
  // LogOut brings up a new PasswordForm. The second login appends its own line to the same log
  // file.
  Run(script, [&] { Action("LogOut")->trigger(); });
  EXPECT_EQ(LogFileText(), LogLine("badacz_a") + LogLine("gosc1"));
  EXPECT_EQ(QDir::currentPath(), QDir(StartFolder()).filePath("Pomiary/gosc1"));
}

// When the first login is cancelled, StartWindow reports failure and nothing is started. No log
// file is created, the unit is not opened, and the simulator sees no lock request.
TEST_F(MainWindowTest, CancellingTheFirstLoginEndsTheProgramAndOpensNothing) {
  ModalScript script;
  script.Expect("PasswordForm", ModalScript::Cancel());
  EXPECT_FALSE(StartWindow(script));
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->acquisitionTimer->isActive());
  EXPECT_TRUE(session_.loginUser().isEmpty());
  EXPECT_FALSE(QFile::exists(StartFolder() + "/Pomiary/logfile.txt"));
  EXPECT_FALSE(connection_.isOpen());
  EXPECT_EQ(unit_->Seen().lock_requests, 0u);
}

// Modes {1, 0, 1, 0} switch on channels 1 and 3 as °C and leave 2 and 4 showing "[----]".
TEST_F(MainWindowTest, NewProjectOpensTheUnitAndReadsItsInformation) {
  StartLoggedIn();
  // The open takes half a second of discovery and more; the window lives on meanwhile.
  int clockTicks = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] { ++clockTicks; });
  // A 20 ms probe counts ticks while NewProject blocks. Requiring more than a quarter of the
  // possible ticks shows the event loop kept running: an open that took 2000 ms must yield more
  // than 2000 / 20 / 4 = 25 ticks.
  probe.start(20);
  QElapsedTimer took;
  took.start();
  NewProject({1, 0, 1, 0});
  probe.stop();
  EXPECT_GT(clockTicks, took.elapsed() / 20 / 4) << "events stalled for long stretches";

  const UnitConnection &c = connection_;
  EXPECT_EQ(c.lastStatus(), VORN_OK);
  // The simulator hands out 0x6000 as the first handle.
  EXPECT_EQ(c.handle(), 0x6000);
  EXPECT_TRUE(c.isOpen());
  EXPECT_FALSE(c.info()[0].isEmpty());  // the library's version
  EXPECT_EQ(c.info()[3], "QM207 (Ethernet)");
  EXPECT_EQ(c.info()[4], "SIM0000001");
  EXPECT_EQ(c.info()[5], "01Jan24");
  EXPECT_EQ(c.deviceVariant(), c.info()[3]);
  EXPECT_EQ(c.deviceSerial(), c.info()[4]);
  EXPECT_FALSE(project_.isOpened());
  // A successful New project shows the channel dialog exactly once.
  EXPECT_EQ(channelDialogsShown_, 1);

  // Mains set to 50 Hz once; the unit is held.
  unit_->sim().wait_until([](const auto &seen) { return !seen.mains.empty(); },
                          std::chrono::seconds(2));
  const auto seen = unit_->Seen();
  EXPECT_EQ(seen.mains, std::vector<std::uint8_t>{0});
  EXPECT_TRUE(seen.locked);

  // A 1.6 s cycle gives the 1600 ms timer interval. The timer itself stays stopped until Start.
  EXPECT_DOUBLE_EQ(measurement_.cyclePeriod(), 1.6);
  EXPECT_EQ(window_->acquisitionTimer->interval(), 1600);
  EXPECT_FALSE(window_->acquisitionTimer->isActive());
  EXPECT_EQ(Text("ST_j1"), "[ °C ]");
  EXPECT_EQ(Text("ST_j2"), "[----]");
  EXPECT_EQ(Text("L_CH3jed"), "[ °C ]");
  EXPECT_TRUE(Action("Info")->isEnabled());
  EXPECT_TRUE(Action("SetTimePom")->isEnabled());
}

// The second New project unlocks the first unit before locking again: one unlock, two grants, and
// the unit still locked at the end.
TEST_F(MainWindowTest, SecondNewProjectGivesTheFirstUnitBackBeforeOpeningAgain) {
  StartLoggedIn();
  NewProject();
  NewProject();
  const auto seen = unit_->Seen();
  EXPECT_EQ(seen.unlocks, 1u);
  EXPECT_EQ(seen.locks_granted, 2u);
  EXPECT_TRUE(seen.locked);
  // The first handle was freed, so the second open gets it again.
  EXPECT_EQ(connection_.handle(), 0x6000);
}

// After a working project with modes {1, 1, 0, 0}, pointing at an address with no unit gives
// "Error code: 3". The unit information and channel modes from before stay unchanged.
TEST_F(MainWindowTest, UnreachableUnitShowsErrorCode3AndKeepsThePreviousProject) {
  StartLoggedIn();
  NewProject({1, 1, 0, 0});
  const auto info = connection_.info();
  const auto modes = measurement_.channelModes();

  // Nothing answers at this address: the broadcast finds only the other unit, the direct probe
  // finds nothing.
  connection_.setAddress("127.0.0.62:5999");
  ModalScript script;
  script.Expect("MessageForm", script.Message());
  Run(script, [&] { Action("NewProj")->trigger(); });
  EXPECT_EQ(script.messages, QStringList{"Error code: 3"});
  EXPECT_NE(connection_.lastStatus(), VORN_OK);
  EXPECT_FALSE(connection_.isOpen());
  EXPECT_EQ(channelDialogsShown_, 1);  // no channel dialog this time
  EXPECT_EQ(connection_.info(), info);
  EXPECT_EQ(measurement_.channelModes()[1].type, modes[1].type);
  // The previous unit was given back before the attempt.
  EXPECT_TRUE(unit_->WaitForUnlocks(1));
}

// With the simulator gone and a dead address, the failure comes before any unit was ever opened.
// The handle stays 0, no channel dialog is shown, and Info and SetTimePom remain disabled.
TEST_F(MainWindowTest, ErrorCode3BeforeAnyProjectLeavesTheMenuAsItWas) {
  StartLoggedIn();
  unit_.reset();
  connection_.setAddress("127.0.0.62:5999");
  ModalScript script;
  script.Expect("MessageForm", script.Message());
  Run(script, [&] { Action("NewProj")->trigger(); });
  EXPECT_EQ(script.messages, QStringList{"Error code: 3"});
  EXPECT_EQ(connection_.handle(), 0);
  EXPECT_FALSE(Action("Info")->isEnabled());
  EXPECT_FALSE(Action("SetTimePom")->isEnabled());
  EXPECT_EQ(channelDialogsShown_, 0);
}

// Start without a project only shows a message, in the current language. State, timer and caption
// are untouched.
TEST_F(MainWindowTest, StartWithoutNewProjectStartsNothing) {
  StartLoggedIn();
  ModalScript script;
  script.Expect("MessageForm", script.Message());
  Run(script, [&] { Action("EKSStart")->trigger(); });
  EXPECT_EQ(script.messages, QStringList{"Nie utworzono nowego projektu."});
  EXPECT_EQ(measurement_.state(), NothingToSave);
  EXPECT_FALSE(measurement_.isRunning());
  EXPECT_FALSE(window_->acquisitionTimer->isActive());
  EXPECT_EQ(Caption(Action("EKSStart")), "Start");

  Action("ANG")->trigger();
  ModalScript english;
  english.Expect("MessageForm", english.Message());
  Run(english, [&] { Action("EKSStart")->trigger(); });
  EXPECT_EQ(english.messages, QStringList{"New project not exists."});
}

// Start empties the samples and the series, starts the timer and renames the action STOP. It
// disables the Projekt menu and SetTimePom, while the Oprogramie1 action and the ProgInfo menu
// stay usable.
TEST_F(MainWindowTest, StartAndStopSwitchTheMenuAndTheState) {
  StartLoggedIn();
  CountReadings();
  NewProject({1, 0, 0, 0});
  // A point added beforehand shows that Start clears the series.
  window_->Series(1)->append(1, 1);

  Action("EKSStart")->trigger();
  EXPECT_EQ(measurement_.state(), MeasurementRunning);
  EXPECT_TRUE(measurement_.isRunning());
  EXPECT_EQ(measurement_.sampleCount(), 0);
  EXPECT_EQ(window_->Series(1)->count(), 0);
  EXPECT_TRUE(window_->acquisitionTimer->isActive());
  EXPECT_EQ(Caption(Action("EKSStart")), "STOP");
  EXPECT_FALSE(Menu("Projekt")->menuAction()->isEnabled());
  EXPECT_FALSE(Action("SetTimePom")->isEnabled());
  EXPECT_TRUE(Action("Oprogramie1")->isEnabled());
  EXPECT_TRUE(Menu("ProgInfo")->menuAction()->isEnabled());

  // The cycle runs from the timer and reads the unit while the measurement goes on.
  QElapsedTimer waited;
  waited.start();
  // Waits up to 3 s in 50 ms slices, which is longer than one 1.6 s cycle.
  while (readings_ == 0 && waited.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_GE(readings_, 1);

  Action("EKSStart")->trigger();
  EXPECT_EQ(measurement_.state(), UnsavedMeasurement);
  EXPECT_FALSE(measurement_.isRunning());
  EXPECT_FALSE(window_->acquisitionTimer->isActive());
  EXPECT_EQ(Caption(Action("EKSStart")), "Start");
  EXPECT_TRUE(Menu("Projekt")->menuAction()->isEnabled());
  EXPECT_TRUE(Action("SetTimePom")->isEnabled());
  // Stopping resets every value label and pointer label to its dashes.
  for (int channel = 1; channel <= 4; ++channel) {
    EXPECT_EQ(Text(qPrintable(QString("ST_CH%1").arg(channel))), "----------");
    EXPECT_EQ(Text(qPrintable(QString("ST_CH%1wsk").arg(channel))), "          -----------");
  }
}

TEST_F(MainWindowTest, StartAfterAnUnsavedMeasurementAsksFirst) {
  StartLoggedIn();
  NewProject();
  MeasureAndStop();

  // No: the old measurement is dropped and a new one runs.
  ModalScript no;
  no.Expect("QuestionBox", no.Question(false));
  Run(no, [&] { Action("EKSStart")->trigger(); });
  EXPECT_EQ(no.questions, QStringList{"Info..|Czy zapisac wyniki z poprzedniej rejestracji?"});
  EXPECT_EQ(measurement_.state(), MeasurementRunning);
  // Stops the new run, so the next Start again finds an unsaved measurement and asks.
  Action("EKSStart")->trigger();

  // Yes: it is saved instead, and no new measurement starts.
  const QString file = QDir::current().filePath("first.vorn");
  ModalScript yes;
  yes.Expect("QuestionBox", yes.Question(true));
  yes.Expect("SaveDialog1", ModalScript::ChooseFile(file));
  Run(yes, [&] { Action("EKSStart")->trigger(); });
  EXPECT_EQ(SavedProjects(), QStringList{file});
  EXPECT_EQ(measurement_.state(), NothingToSave);
  EXPECT_FALSE(measurement_.isRunning());
  EXPECT_EQ(Caption(Action("EKSStart")), "Start");
}

// Save reports when there is nothing to save. A cancelled save dialog keeps the measurement
// unsaved. A successful save leaves nothing to save.
TEST_F(MainWindowTest, SaveWritesTheProjectOnlyWhenThereIsSomethingToSave) {
  StartLoggedIn();
  ModalScript nothing;
  nothing.Expect("MessageForm", nothing.Message());
  Run(nothing, [&] { Action("SaveProj")->trigger(); });
  EXPECT_EQ(nothing.messages, QStringList{"Brak danych do zapisu."});

  NewProject();
  MeasureAndStop();
  // A cancelled dialog keeps the measurement.
  ModalScript cancelled;
  cancelled.Expect("SaveDialog1", ModalScript::Cancel());
  Run(cancelled, [&] { Action("SaveProj")->trigger(); });
  EXPECT_EQ(measurement_.state(), UnsavedMeasurement);
  EXPECT_TRUE(SavedProjects().isEmpty());

  // The dialog starts in the user's folder; the name gets its extension.
  ModalScript saved;
  saved.Expect("SaveDialog1", [&](QWidget *w) {
    EXPECT_EQ(window_->saveDialog->directory().absolutePath(),
              QDir(StartFolder()).filePath("Pomiary/laborant"));
    // A name given without an extension is saved as run1.vorn.
    ModalScript::ChooseFile(QDir::current().filePath("run1"))(w);
  });
  Run(saved, [&] { Action("SaveProj")->trigger(); });
  EXPECT_EQ(SavedProjects(), QStringList{QDir::current().filePath("run1.vorn")});
  // The relative path resolves because the current folder is the user's folder.
  EXPECT_TRUE(QFile::exists("run1.vorn"));
  EXPECT_EQ(measurement_.state(), NothingToSave);

  Action("ANG")->trigger();
  ModalScript english;
  english.Expect("MessageForm", english.Message());
  Run(english, [&] { Action("SaveProj")->trigger(); });
  EXPECT_EQ(english.messages, QStringList{"Data to save no exists."});
}

// Yes saves and stops there, so the channel dialog count stays at 1. No drops the measurement and
// continues into the channel settings.
TEST_F(MainWindowTest, NewProjectWithUnsavedDataAnsweredYesSavesInsteadOfStartingOver) {
  StartLoggedIn();
  NewProject();
  MeasureAndStop();
  const QString file = QDir::current().filePath("kept.vorn");
  ModalScript script;
  script.Expect("QuestionBox", script.Question(true));
  script.Expect("SaveDialog1", ModalScript::ChooseFile(file));
  Run(script, [&] { Action("NewProj")->trigger(); });
  EXPECT_EQ(SavedProjects(), QStringList{file});
  EXPECT_EQ(channelDialogsShown_, 1);
  EXPECT_EQ(measurement_.state(), NothingToSave);

  // Answered No, the measurement is dropped and the project goes on to the channel settings.
  MeasureAndStop();
  ModalScript no;
  no.Expect("QuestionBox", no.Question(false));
  no.Expect("CHannelSetting", SaveChannels({0, 1, 0, 0}));
  Run(no, [&] { Action("NewProj")->trigger(); });
  EXPECT_EQ(measurement_.state(), NothingToSave);
  EXPECT_EQ(channelDialogsShown_, 2);
}

// Answering No drops the measurement even though the open dialog is then cancelled. No file is
// read, and a later Save finds nothing to save.
TEST_F(MainWindowTest, OpenProjectAnsweredNoThenCancelledLeavesNothingToSave) {
  StartLoggedIn();
  NewProject();
  MeasureAndStop();
  ModalScript script;
  script.Expect("QuestionBox", script.Question(false));
  script.Expect("OpenDialog1", ModalScript::Cancel());
  Run(script, [&] { Action("OpenProj")->trigger(); });
  EXPECT_EQ(measurement_.state(), NothingToSave);
  EXPECT_TRUE(project_.fileName().isEmpty()) << "nothing was read";

  ModalScript save;
  save.Expect("MessageForm", save.Message());
  Run(save, [&] { Action("SaveProj")->trigger(); });
  EXPECT_EQ(save.messages, QStringList{"Brak danych do zapisu."});
}

TEST_F(MainWindowTest, OpenedProjectEnablesInfoButNotStart) {
  StartLoggedIn();
  const QString path = QDir::current().filePath("old.vorn");
  WriteVoltageProject(path);

  ModalScript script;
  script.Expect("OpenDialog1", [&](QWidget *w) {
    EXPECT_EQ(window_->openDialog->directory().absolutePath(), QDir::currentPath());
    ModalScript::ChooseFile(path)(w);
  });
  Run(script, [&] { Action("OpenProj")->trigger(); });
  // The project keeps a slash and the base name, not the folder it was opened from.
  EXPECT_EQ(project_.fileName(), "/old.vorn");
  EXPECT_TRUE(project_.isOpened());
  EXPECT_TRUE(Action("Info")->isEnabled());
  // An opened file enables Info but not SetTimePom, which only a New project enables.
  EXPECT_FALSE(Action("SetTimePom")->isEnabled());
  EXPECT_EQ(Text("ST_j2"), "[ mV ]");
  EXPECT_EQ(Text("L_CH2jed"), "[ mV ]");
  ModalScript info;
  info.Expect("ProgInfoForm", [](QWidget *w) {
    EXPECT_EQ(NamedChild<QLabel>(*w, "ST_user")->text(), "laborant");
    ModalScript::Cancel()(w);
  });
  Run(info, [&] { Action("Info")->trigger(); });

  // A file the reader refuses changes nothing but the labels it already had.
  QFile bad("bad.vorn");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("nonsense");
  bad.close();
  // Cleared first, so the check after the refused file shows that the refused read did not set the
  // flag.
  project_.setOpened(false);
  ModalScript refused;
  refused.Expect("OpenDialog1", ModalScript::ChooseFile(QDir::current().filePath("bad.vorn")));
  refused.Expect("MessageForm", refused.Message());
  Run(refused, [&] { Action("OpenProj")->trigger(); });
  EXPECT_EQ(refused.messages, QStringList{InvalidProjectFormatMessage});
  EXPECT_FALSE(project_.isOpened());
  EXPECT_EQ(Text("ST_j2"), "[ mV ]");

  // After a New project with saved settings, opening a file clears them again.
  NewProject();
  ModalScript again;
  again.Expect("OpenDialog1", ModalScript::ChooseFile(path));
  Run(again, [&] { Action("OpenProj")->trigger(); });
  // Opening a file after a New project resets the saved channel settings to 0, so Start again asks
  // for a new project.
  EXPECT_EQ(window_->ChannelSettings()->SettingsSaved(), 0);
  ModalScript start;
  start.Expect("MessageForm", start.Message());
  Run(start, [&] { Action("EKSStart")->trigger(); });
  EXPECT_EQ(start.messages, QStringList{"Nie utworzono nowego projektu."});
}

// Answering No drops the data and the new login replaces the channel dialog: the QPointer is null
// because the old one was deleted. The current folder moves to the new user.
TEST_F(MainWindowTest, LogOutWithUnsavedDataAnsweredNoDropsItAndStartsAFreshSession) {
  StartLoggedIn();
  NewProject();
  MeasureAndStop();
  const QPointer<ChannelSettingsDialog> first = window_->ChannelSettings();
  ModalScript script;
  script.Expect("QuestionBox", script.Question(false));
  script.Expect("PasswordForm", ModalScript::Login("k_test", "BORSUKA"));
  Run(script, [&] { Action("LogOut")->trigger(); });
  EXPECT_EQ(script.questions, QStringList{"Wylogowanie...|Czy zapisac wyniki przed wylogowaniem?"});
  EXPECT_TRUE(SavedProjects().isEmpty());
  EXPECT_EQ(measurement_.state(), NothingToSave);
  EXPECT_EQ(session_.loginUser(), "k_test");
  EXPECT_TRUE(first.isNull()) << "the login made a new channel dialog";
  ASSERT_NE(window_->ChannelSettings(), nullptr);
  EXPECT_EQ(window_->ChannelSettings()->SettingsSaved(), 0);
  EXPECT_EQ(QDir::currentPath(), QDir(StartFolder()).filePath("Pomiary/k_test"));
  // The unit stays open across a log-out.
  EXPECT_TRUE(connection_.isOpen());
  EXPECT_EQ(unit_->Seen().unlocks, 0u);

  ModalScript start;
  start.Expect("MessageForm", start.Message());
  Run(start, [&] { Action("EKSStart")->trigger(); });
  EXPECT_EQ(start.messages, QStringList{"Nie utworzono nowego projektu."});
}

// Yes leads through the save dialog first, and only then to the new login.
TEST_F(MainWindowTest, LogOutAnsweredYesSavesBeforeTheLogin) {
  StartLoggedIn();
  NewProject();
  MeasureAndStop();
  const QString file = QDir::current().filePath("before_logout.vorn");
  ModalScript script;
  script.Expect("QuestionBox", script.Question(true));
  script.Expect("SaveDialog1", ModalScript::ChooseFile(file));
  script.Expect("PasswordForm", ModalScript::Login("gosc1", "kasztanek"));
  Run(script, [&] { Action("LogOut")->trigger(); });
  EXPECT_EQ(SavedProjects(), QStringList{file});
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_EQ(session_.loginUser(), "gosc1");
}

// The window stays and the user is kept, yet the cancelled login still appends a second line under
// the previous user's name and rebuilds the channel dialog.
TEST_F(MainWindowTest, CancelledLoginAfterLogOutKeepsThePreviousUser) {
  StartLoggedIn("pracownik_nr4", "PERYDOT");
  const QPointer<ChannelSettingsDialog> first = window_->ChannelSettings();
  ModalScript script;
  script.Expect("PasswordForm", ModalScript::Cancel());
  Run(script, [&] { Action("LogOut")->trigger(); });
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(session_.loginUser(), "pracownik_nr4");
  EXPECT_EQ(LogFileText(), LogLine("pracownik_nr4") + LogLine("pracownik_nr4"));
  EXPECT_TRUE(first.isNull()) << "the login made a new channel dialog";
  EXPECT_NE(window_->ChannelSettings(), nullptr);
}

// Switching the language does not move the data folder until the next login, which then uses
// Measurement for both the folder and the log.
TEST_F(MainWindowTest, DataFolderFollowsTheLanguageOfTheLogin) {
  StartLoggedIn();
  Action("ANG")->trigger();
  EXPECT_EQ(session_.loginInfo().DataFolder, "Pomiary");
  EXPECT_EQ(QDir::currentPath(), QDir(StartFolder()).filePath("Pomiary/laborant"));

  ModalScript script;
  script.Expect("PasswordForm", ModalScript::Login("laborant", "morwinek"));
  Run(script, [&] { Action("LogOut")->trigger(); });
  EXPECT_EQ(session_.loginInfo().DataFolder, "Measurement");
  EXPECT_EQ(QDir::currentPath(), QDir(StartFolder()).filePath("Measurement/laborant"));
  EXPECT_EQ(LogFileText("Measurement"), LogLine("laborant"));
  // The new channel dialog is made in Polish, as at start-up; the window stays English.
  EXPECT_EQ(Caption(Action("NewProj")), "&New");
}

// A close during a measurement is refused with a message. The measurement, both timers and the
// unit connection keep running.
TEST_F(MainWindowTest, ClosingDuringAMeasurementIsRefused) {
  StartLoggedIn();
  NewProject();
  Action("EKSStart")->trigger();
  ModalScript script;
  script.Expect("MessageForm", script.Message());
  Run(script, [&] { Action("Konczenie")->trigger(); });
  EXPECT_EQ(script.messages, QStringList{"Trwa rejestracja danych!"});
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(measurement_.isRunning());
  EXPECT_TRUE(window_->clockTimer->isActive());
  EXPECT_TRUE(window_->acquisitionTimer->isActive());
  EXPECT_TRUE(connection_.isOpen());

  Action("ANG")->trigger();
  ModalScript english;
  english.Expect("MessageForm", english.Message());
  // Closing the window directly meets the same refusal as the Konczenie action.
  Run(english, [&] { window_->close(); });
  EXPECT_EQ(english.messages, QStringList{"Measurement in progress!"});
  EXPECT_TRUE(window_->isVisible());
}

// Answering Yes saves and keeps the window open. The next close, with nothing left to save, asks
// nothing, stops the clock, closes the unit and unlocks it.
TEST_F(MainWindowTest, ExitQuestionYesSavesAndStaysOpenThenTheNextCloseEnds) {
  StartLoggedIn();
  NewProject();
  MeasureAndStop();
  const QString file = QDir::current().filePath("at_exit.vorn");
  ModalScript script;
  script.Expect("QuestionBox", script.Question(true));
  script.Expect("SaveDialog1", ModalScript::ChooseFile(file));
  Run(script, [&] { Action("Konczenie")->trigger(); });
  EXPECT_EQ(
      script.questions,
      QStringList{"Kończenie pracy programu...|Czy zapisac wyniki przed wyjsciem z programu?"});
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(SavedProjects(), QStringList{file});
  EXPECT_EQ(measurement_.state(), NothingToSave);

  // Nothing is left to save: the window closes without a question and gives the unit back.
  ModalScript none;
  // An empty script expects no modal window, so no question may appear.
  Run(none, [&] { Action("Konczenie")->trigger(); });
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->clockTimer->isActive());
  EXPECT_FALSE(connection_.isOpen());
  EXPECT_TRUE(unit_->WaitForUnlocks(1));
  EXPECT_FALSE(unit_->Seen().locked);
}

// Answering No in English closes at once without saving and still gives the unit back.
TEST_F(MainWindowTest, ExitQuestionNoClosesAndDropsTheMeasurement) {
  StartLoggedIn();
  NewProject();
  MeasureAndStop();
  Action("ANG")->trigger();
  ModalScript script;
  script.Expect("QuestionBox", script.Question(false));
  Run(script, [&] { Action("Konczenie")->trigger(); });
  EXPECT_EQ(script.questions,
            QStringList{"Finish program...|Would you like to save project before finish exit?"});
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(SavedProjects().isEmpty());
  EXPECT_TRUE(unit_->WaitForUnlocks(1));
}

TEST_F(MainWindowTest, SmallWindowsOpenFromTheMenu) {
  StartLoggedIn();
  auto *panel = window_->findChild<PanelWindow *>("PanelCH");
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->isVisible());
  Action("EKSPanel")->trigger();
  EXPECT_TRUE(panel->isVisible());
  // A second trigger keeps the panel visible rather than toggling it off.
  Action("EKSPanel")->trigger();  // already shown: only brought to the front
  EXPECT_TRUE(panel->isVisible());

  // The clock writes into the panel, also while it is hidden.
  panel->hide();
  panel->ST_Data->clear();
  panel->ST_Czas->clear();
  QElapsedTimer waited;
  waited.start();
  // Waits up to 2 s, four clock periods of 500 ms, for the hidden panel to receive the time.
  while (panel->ST_Czas->text().isEmpty() && waited.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(panel->ST_Data->text(), CurrentDateText());
  EXPECT_FALSE(panel->ST_Czas->text().isEmpty());

  ModalScript about;
  about.Expect("AboutBox", [](QWidget *w) {
    EXPECT_EQ(w->windowTitle(), "O programie...");
    w->findChild<QPushButton *>("OKButton")->click();
  });
  Run(about, [&] { Action("Oprogramie1")->trigger(); });

  Action("ANG")->trigger();
  ModalScript english;
  english.Expect("AboutBox", [](QWidget *w) {
    EXPECT_EQ(w->windowTitle(), "About...");
    w->findChild<QPushButton *>("OKButton")->click();
  });
  Run(english, [&] { Action("Oprogramie1")->trigger(); });

  // Settings are offered only after a New project.
  ModalScript none;
  // Before a New project, SetTimePom opens no window, as the empty script expects.
  Run(none, [&] { Action("SetTimePom")->trigger(); });
  NewProject();
  ModalScript settings;
  settings.Expect("FormCzas", ModalScript::Cancel());
  Run(settings, [&] { Action("SetTimePom")->trigger(); });
}

TEST_F(MainWindowTest, QuitRequestAtTheStartUpLoginEndsTheProgram) {
  ModalScript script;
  // A quit requested while the start-up login is active ends it as a failed start, with no user
  // set.
  script.Expect("PasswordForm", [this](QWidget *) { RequestQuit(session_); });
  EXPECT_FALSE(StartWindow(script));
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(session_.loginUser().isEmpty());
}

TEST_F(MainWindowTest, QuitRequestInAModalWindowClosesItAndNoLoginFollows) {
  StartLoggedIn();
  NewProject();
  MeasureAndStop();
  // Asked at log-out whether to save: the quit answers No and the new login never shows.
  ModalScript script;
  // The quit arrives while the save question is open. Nothing is saved and the previous user stays
  // logged in.
  script.Expect("QuestionBox", [this](QWidget *) { RequestQuit(session_); });
  Run(script, [&] { Action("LogOut")->trigger(); });
  EXPECT_TRUE(SavedProjects().isEmpty());
  EXPECT_EQ(session_.loginUser(), "laborant");
}

TEST_F(MainWindowTest, WindowAfterLoginIsPainted) {
  StartLoggedIn();
  NewProject({1, 1, 1, 1});
  window_->findChild<QLabel *>("ST_CH1")->setText("21.503");
  const QImage shot = window_->grab().toImage();
  // The grab is in device pixels, so its size is the window's size times the pixel ratio.
  ASSERT_EQ(shot.size(), window_->size() * shot.devicePixelRatio());
  // The four black charts fill most of the window; their titles and frames are drawn on them.
  int black = 0, white = 0;
  // Samples every fourth pixel in both directions. For a 1024x750 grab at ratio 1 that is 256 x
  // 187 = 47872 samples, so more than 23936 must be pure black.
  for (int y = 0; y < shot.height(); y += 4)
    for (int x = 0; x < shot.width(); x += 4) {
      const QRgb p = shot.pixel(x, y);
      black += p == qRgb(0, 0, 0);
      white += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
    }
  const int samples = (shot.height() / 4) * (shot.width() / 4);
  EXPECT_GT(black, samples / 2);
  EXPECT_GT(white, 0);
  SaveScreenshotIfAsked(*window_, "main-window");
}

TEST_F(MainWindowTest, TicksWaitWhileTheUnitIsBeingOpened) {
  StartLoggedIn();
  NewProject();
  MeasureAndStop();
  // A Start answered with a save leaves the timer running with nothing recorded.
  ModalScript save;
  save.Expect("QuestionBox", save.Question(true));
  save.Expect("SaveDialog1", ModalScript::ChooseFile(QDir::current().filePath("t.vorn")));
  Run(save, [&] { Action("EKSStart")->trigger(); });
  // A Start answered with a save leaves the timer running with no measurement active.
  ASSERT_TRUE(window_->acquisitionTimer->isActive());
  ASSERT_FALSE(measurement_.isRunning());

  // The cycles go on reading the unit; none may read it under another library call.
  CountReadings();
  // A 10 ms interval makes many ticks fall inside the slow close and reopen of the unit.
  window_->acquisitionTimer->setInterval(10);
  NewProject();  // closes and opens the unit: about a second of library calls
  QElapsedTimer waited;
  waited.start();
  while (readings_ == 0 && waited.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  EXPECT_GT(readings_, 0);
  // No reading may overlap a library call made by the open.
  EXPECT_EQ(readingsDuringACall_, 0);
}
