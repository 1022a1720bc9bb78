#include "main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <cstdlib>

#include "named_child.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/main_window.h"
#include "windows/question_box.h"
#include "windows/splash_screen.h"

void PointDiscoveryAt(std::uint16_t port) {
  ::setenv("QM207_BROADCAST_ADDRESS", "127.255.255.255", 1);
  ::setenv("QM207_DISCOVERY_PORT", std::to_string(port).c_str(), 1);
  ::setenv("QM207_DISCOVERY_LOCAL_PORT", "0", 1);
}

LoopbackUnit::LoopbackUnit(const std::string &address) {
  qm207::sim::EthernetUnitConfig config;
  config.address = address;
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
  return unit_->wait_until([unlocks](const auto &seen) { return seen.unlocks >= unlocks; },
                           std::chrono::seconds(3));
}

StandInChannelSettings::StandInChannelSettings(QWidget *parent) : QDialog(parent) {
  setObjectName("StandInChannelSettings");
  setModal(true);
}

void StandInChannelSettings::ShowModal() {
  ++shown_;
  exec();
}

ModalScript::Action SaveChannels(Measurement &measurement, std::array<int, 4> types) {
  return [&measurement, types](QWidget *w) {
    ChannelModes &modes = measurement.channelModes();
    for (int i = 0; i < 4; ++i) {
      modes[i].type = static_cast<std::uint8_t>(types[i]);
      modes[i].wires = types[i] ? 4 : 0;
      modes[i].unit = types[i] ? UnitTemperature : UnitNone;
      modes[i].description = QString("CH_%1").arg(i + 1);
    }
    auto *dialog = dynamic_cast<StandInChannelSettings *>(w);
    dialog->SetSettingsSaved(1);
    dialog->accept();
  };
}

void MainWindowTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  previousDirectory_ = QDir::currentPath();
  QDir::setCurrent(dir_.path());
  session_.setStartFolder(dir_.path());
  SplashScreen::SetDisplayTime(20);
  SetQuestionHandler({});

  unit_ = std::make_unique<LoopbackUnit>("127.0.0.61");
  connection_.setAddress(unit_->AddressAndPort());

  ShellHooks &h = shellHooks();
  h = ShellHooks{};
  h.makeChannelSettings = [this](QWidget *parent) {
    auto dialog = std::make_unique<StandInChannelSettings>(parent);
    ++hooks_.channelDialogsMade;
    hooks_.channelSettings = dialog.get();
    return std::unique_ptr<ChannelSettingsWindow>(std::move(dialog));
  };
  h.acquisitionTick = [this](MainWindow &) { ++hooks_.ticks; };
  h.showTimeSettings = [this](MainWindow &) { ++hooks_.timeDialogs; };
  h.showProjectInfo = [this](MainWindow &) { ++hooks_.infoWindows; };
  h.writeProjectFile = [this](MainWindow &, const QString &fileName) {
    hooks_.written << fileName;
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write("project\r\n") > 0;
  };
  h.readProjectFile = [this](MainWindow &, const QString &fileName) {
    hooks_.read << fileName;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || !file.readAll().startsWith("project")) return false;
    for (ChannelMode &mode : measurement_.channelModes()) mode.unit = UnitVoltage;
    return true;
  };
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
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  shellHooks() = ShellHooks{};
  unit_.reset();
  QDir::setCurrent(previousDirectory_);
}

bool MainWindowTest::StartWindow(ModalScript &script) {
  window_ = std::make_unique<MainWindow>(session_, connection_, measurement_, project_);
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

void MainWindowTest::NewProject(std::array<int, 4> types) {
  ModalScript script;
  script.Expect("StandInChannelSettings", SaveChannels(measurement_, types));
  Run(script, [&] { Action("NewProj")->trigger(); });
  ASSERT_EQ(hooks_.channelSettings->SettingsSaved(), 1);
}

void MainWindowTest::MeasureAndStop() {
  Action("EKSStart")->trigger();
  ASSERT_EQ(measurement_.state(), MeasurementRunning);
  Action("EKSStart")->trigger();
  ASSERT_EQ(measurement_.state(), UnsavedMeasurement);
}

void MainWindowTest::ExpectDone(ModalScript &script) {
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
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}
