/*
 * Builds the world of the main-window tests: a simulated Ethernet unit on a loopback address, with
 * discovery pointed at it; a temporary folder made current for each test; and helpers that start
 * the window, answer its modal dialogs through ModalScript, find its named actions, menus and
 * labels, and read back the files it writes. TearDown undoes SetUp in reverse, closing the window
 * before the connection and the unit.
 */
#include "main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <cstdlib>

#include "measure/channel_mode_catalog.h"
#include "measure/project_file.h"
#include "measurement/acquisition.h"
#include "named_child.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/ui_wait.h"
#include "session/unit_connection.h"
#include "windows/channel_settings_dialog.h"
#include "windows/main_window.h"
#include "windows/question_box.h"
#include "windows/splash_screen.h"

// setenv overwrites, so each new LoopbackUnit replaces the discovery settings left by the one
// before.
void PointDiscoveryAt(std::uint16_t port) {
  ::setenv("QM207_BROADCAST_ADDRESS", "127.255.255.255", 1);
  ::setenv("QM207_DISCOVERY_PORT", std::to_string(port).c_str(), 1);
  ::setenv("QM207_DISCOVERY_LOCAL_PORT", "0", 1);
}

LoopbackUnit::LoopbackUnit(const std::string &address) {
  qm207::sim::EthernetUnitConfig config;
  config.address = address;
  // Ports 0 leave the choice to the simulator; the ports it actually uses are read back through
  // discovery_port and address_and_port.
  config.command_port = 0;
  config.discovery_port = 0;
  config.broadcast_addresses = {"127.255.255.255"};
  unit_ = std::make_unique<qm207::sim::SimulatedEthernetUnit>(std::move(config));
  PointDiscoveryAt(unit_->discovery_port());
}

QString LoopbackUnit::AddressAndPort() const {
  return QString::fromStdString(unit_->address_and_port());
}

bool LoopbackUnit::WaitForUnlocks(std::uint64_t unlocks) const {
  // Returns false if fewer than `unlocks` unlocks are seen within 3 seconds.
  return unit_->wait_until([unlocks](const auto &seen) { return seen.unlocks >= unlocks; },
                           std::chrono::seconds(3));
}

void WriteVoltageProject(const QString &fileName) {
  ProjectHeader header;
  header.DateText = "2024.3.7";
  header.TimeText = "9:5:3";
  header.UserName = "laborant";
  ChannelModes modes;
  MeasurementData points;
  // Every channel gets the mv-se mode, numbered i+1 of 4, and one point is appended per i; i = 2,
  // for example, appends 1.6 and 3.0.
  for (int i = 0; i < 4; ++i) {
    modes[i] = MakeChannelMode(*FindChannelModeKind("mv-se"), i + 1, 4);
    points.append(i, 0.8 * i, 1.5 * i);
  }
  header.SampleCount = 1;
  ASSERT_TRUE(WriteProjectFile(fileName, header, modes, points).ok);
}

void MainWindowTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  previousDirectory_ = QDir::currentPath();
  QDir::setCurrent(dir_.path());
  session_.setStartFolder(dir_.path());
  // A short splash display keeps each start of the window quick.
  SplashScreen::SetDisplayTime(20);
  SetQuestionHandler({});

  // The unit must exist before setAddress, because its command port is only known once the
  // simulator is running.
  unit_ = std::make_unique<LoopbackUnit>("127.0.0.61");
  connection_.setAddress(unit_->AddressAndPort());
  ResetUnitCalls();
}

void MainWindowTest::TearDown() {
  if (window_) {
    // Whatever the test left behind, the window closes the way a user closes it when nothing is
    // left to save.
    measurement_.setState(NothingToSave);
    measurement_.setRunning(false);
    ModalScript none;
    window_->close();
    window_.reset();
  }
  if (connection_.isOpen()) connection_.close();
  // Objects queued with deleteLater are destroyed here, while the unit still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ResetUnitCalls();
  unit_.reset();
  QDir::setCurrent(previousDirectory_);
}

bool MainWindowTest::StartWindow(ModalScript &script) {
  window_ = std::make_unique<MainWindow>(session_, connection_, measurement_, project_);
  // The script is checked whether or not start succeeded, so a missing or unexpected dialog is
  // reported too.
  const bool started = window_->start();
  ExpectDone(script);
  return started;
}

void MainWindowTest::StartLoggedIn(const QString &login, const QString &password) {
  ModalScript script;
  script.Expect("PasswordForm", ModalScript::Login(login, password));
  ASSERT_TRUE(StartWindow(script));
  ASSERT_TRUE(window_->isVisible());
}

void MainWindowTest::NewProject(std::array<int, 4> on) {
  ModalScript script;
  script.Expect("CHannelSetting", SaveChannels(on));
  Run(script, [&] { Action("NewProj")->trigger(); });
  ASSERT_NE(window_->ChannelSettings(), nullptr);
  ASSERT_EQ(window_->ChannelSettings()->SettingsSaved(), 1);
}

ModalScript::Action MainWindowTest::SaveChannels(std::array<int, 4> on) {
  std::array<ChannelChoice, 4> choices;
  // A non-zero entry turns that channel on as four-wire Pt100; a zero entry leaves it at the
  // default Off.
  for (int i = 0; i < 4; ++i)
    if (on[i]) choices[i] = {MainMode::Temperature, SubMode::Pt100, true};
  return [this, save = SaveChoices(choices)](QWidget *w) {
    ++channelDialogsShown_;
    save(w);
  };
}

void MainWindowTest::CountReadings() {
  // Wraps the current getValue and forwards to it; ResetUnitCalls in SetUp and TearDown removes
  // the wrapper again.
  UnitCalls &calls = unitCalls();
  calls.getValue = [this, real = calls.getValue](std::int16_t handle, std::int32_t channel,
                                                 std::int32_t *value, std::int16_t filtered) {
    ++readings_;
    // Counts readings that start while another library call is still running.
    readingsDuringACall_ += LibraryCallInFlight() ? 1 : 0;
    return real(handle, channel, value, filtered);
  };
}

QStringList MainWindowTest::SavedProjects() const {
  QStringList found;
  QDirIterator it(dir_.path(), {"*.vorn"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) found << it.next();
  // Sorted so that tests can compare the list as a whole.
  found.sort();
  return found;
}

void MainWindowTest::MeasureAndStop() {
  Action("EKSStart")->trigger();
  ASSERT_EQ(measurement_.state(), MeasurementRunning);
  // The same action stops the run, which leaves an unsaved measurement.
  Action("EKSStart")->trigger();
  ASSERT_EQ(measurement_.state(), UnsavedMeasurement);
}

void MainWindowTest::ExpectDone(ModalScript &script) {
  // The script is stopped first, so nothing pending can still be answered while it is being
  // checked.
  script.Stop();
  EXPECT_EQ(script.Pending(), 0) << "windows the script waited for did not come";
  EXPECT_TRUE(script.Problems().isEmpty()) << script.Problems().join("; ").toStdString();
}

QAction *MainWindowTest::Action(const char *name) const {
  return NamedChild<QAction>(*window_, name);
}

QMenu *MainWindowTest::Menu(const char *name) const {
  return NamedChild<QMenu>(*window_, name);
}

QString MainWindowTest::Text(const char *labelName) const {
  auto *label = NamedChild<QLabel>(*window_, labelName);
  return label ? label->text() : QString();
}

QString MainWindowTest::LogFileText(const QString &dataFolder) const {
  QFile file(dir_.path() + "/" + dataFolder + "/logfile.txt");
  // A missing or unreadable log reads as empty text.
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}
