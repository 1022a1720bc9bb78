#include "measurement_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "measurement/acquisition.h"
#include "named_child.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/channel_settings_dialog.h"
#include "windows/main_window.h"
#include "windows/question_box.h"
#include "windows/splash_screen.h"

// Checks the time only after `done` has answered false, so a condition that already holds returns
// true even when ms is 0; the 1 ms sleep keeps the loop from spinning at full speed between event
// slices.
bool ProcessUntil(int ms, const std::function<bool()> &done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The name field is found by its object name, which exists only on Qt's widget-based file dialog;
// a failed ASSERT returns only from this lambda, leaving the dialog open for the script's stall
// check to close.
ModalScript::Action TypeFileName(const QString &path) {
  return [path](QWidget *w) {
    auto *dialog = qobject_cast<QFileDialog *>(w);
    ASSERT_NE(dialog, nullptr);
    auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(path);
    QMetaObject::invokeMethod(dialog, "accept");
  };
}

void MeasurementTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  previousDirectory_ = QDir::currentPath();
  // Relative file names the application uses now resolve inside the temporary folder; TearDown
  // restores previousDirectory_.
  QDir::setCurrent(dir_.path());
  session_.setStartFolder(dir_.path());
  // Resets process-wide hooks that an earlier test may have changed: a short splash time, no
  // question handler, no replaced acquisition clock, and the default unit calls.
  SplashScreen::SetDisplayTime(20);
  SetQuestionHandler({});
  SetAcquisitionClock(nullptr);
  ResetUnitCalls();

  qm207::sim::EthernetUnitConfig config;
  config.address = "127.0.0.71";
  // Port 0 lets the system choose free ports; the discovery port it chose is read back for the
  // environment below.
  config.command_port = 0;
  config.discovery_port = 0;
  config.broadcast_addresses = {"127.255.255.255"};
  config.conversion_interval = std::chrono::milliseconds(20);
  unit_ = std::make_unique<qm207::sim::SimulatedEthernetUnit>(std::move(config));
  ::setenv("QM207_BROADCAST_ADDRESS", "127.255.255.255", 1);
  ::setenv("QM207_DISCOVERY_PORT", std::to_string(unit_->discovery_port()).c_str(), 1);
  ::setenv("QM207_DISCOVERY_LOCAL_PORT", "0", 1);
  connection_.setAddress(QString::fromStdString(unit_->address_and_port()));

  // Every channel the dialog sends is recorded on its way to the library.
  UnitCalls &calls = unitCalls();
  // `real` captures the call as it is now (the default, after ResetUnitCalls), so the wrapper
  // records and then forwards; a test that wraps again captures this recorder.
  calls.setChannel = [this, real = calls.setChannel](std::int16_t handle, std::int32_t channel,
                                                     std::int32_t dataType, std::int16_t wires) {
    sent_.push_back({channel, dataType, wires});
    return real(handle, channel, dataType, wires);
  };
}

void MeasurementTest::TearDown() {
  if (window_) {
    // The measurement is stopped and marked as having nothing to save before close(), so closing
    // the window finds nothing left to save.
    if (measurement_.isRunning()) window_->stopMeasurement();
    measurement_.setState(NothingToSave);
    window_->close();
    window_.reset();
  }
  if (connection_.isOpen()) connection_.close();
  // Objects queued with deleteLater are destroyed here, while the unit and call hooks still exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SetAcquisitionClock(nullptr);
  ResetUnitCalls();
  unit_.reset();
  QDir::setCurrent(previousDirectory_);
}

void MeasurementTest::StartLoggedIn() {
  ModalScript script;
  script.Expect("PasswordForm", ModalScript::Login("laborant", "morwinek"));
  window_ = std::make_unique<MainWindow>(session_, connection_, measurement_, project_);
  // The script is made before start(), so its poller answers the password form inside start's
  // modal loop.
  ASSERT_TRUE(window_->start());
  ExpectDone(script);
}

void MeasurementTest::NewProject(std::array<ChannelChoice, 4> choices) {
  ModalScript script;
  script.Expect("CHannelSetting", SaveChoices(choices));
  Action("NewProj")->trigger();
  ExpectDone(script);
  ASSERT_NE(window_->ChannelSettings(), nullptr);
  ASSERT_EQ(window_->ChannelSettings()->SettingsSaved(), 1);
}

FastForwardClock &MeasurementTest::RunClockAhead() {
  auto clock = std::make_unique<FastForwardClock>();
  // The reference is taken before the move, because `clock` is empty after it.
  FastForwardClock &ref = *clock;
  SetAcquisitionClock(std::move(clock));
  window_->acquisitionTimer->setInterval(1);
  return ref;
}

void MeasurementTest::RunOneCycle() {
  // The cycle is started directly instead of by the timer; it may end later, so events are handled
  // for up to 5 s until it is no longer in progress.
  window_->runAcquisitionCycle();
  EXPECT_TRUE(ProcessUntil(5000, [this] { return !window_->acquisitionCycle().InProgress(); }))
      << "the cycle did not end";
}

void MeasurementTest::ExpectDone(const ModalScript &script) {
  EXPECT_EQ(script.Pending(), 0) << "windows the script waited for did not come";
  EXPECT_TRUE(script.Problems().isEmpty()) << script.Problems().join("; ").toStdString();
}

QAction *MeasurementTest::Action(const char *name) const {
  return NamedChild<QAction>(*window_, name);
}

QLabel *MeasurementTest::Label(const char *name) const {
  return NamedChild<QLabel>(*window_, name);
}
