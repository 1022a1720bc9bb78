// What the main-window tests share: a simulated unit on loopback with discovery pointed at it,
// and a fixture that starts the real main window, with its own session, unit connection,
// measurement and project, in a fresh start folder.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QString>
#include <QTemporaryDir>
#include <array>
#include <memory>
#include <string>

#include "channel_dialog_answers.h"
#include "ethernet/simulated_ethernet_unit.h"
#include "modal_script.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"

class QAction;
class QLabel;
class QMenu;
class MainWindow;

// Points the library's discovery at loopback: broadcasts to 127.255.255.255 on `port`, from a
// port the system chooses.
void PointDiscoveryAt(std::uint16_t port);

// One simulated unit on `address`, its command and discovery ports chosen by the system.
class LoopbackUnit {
 public:
  explicit LoopbackUnit(const std::string &address);
  qm207::sim::SimulatedEthernetUnit &sim() { return *unit_; }
  // "a.b.c.d:port", as --unit names it.
  QString AddressAndPort() const;
  qm207::sim::UnitObservations Seen() const { return unit_->observations(); }
  // Waits (bounded) until the unit has been given back `unlocks` times.
  bool WaitForUnlocks(std::uint64_t unlocks) const;

 private:
  std::unique_ptr<qm207::sim::SimulatedEthernetUnit> unit_;
};

// Writes a project file of a few points whose four channels all measure millivolts.
void WriteVoltageProject(const QString &fileName);

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the main window and runs its start-up with `script` answering the login; returns what
  // Start() returned (false: the program would end).
  bool StartWindow(ModalScript &script);
  // Start-up with a successful login as `login`.
  void StartLoggedIn(const QString &login = "laborant", const QString &password = "morwinek");
  // New project against the unit; the channel settings are saved with a Pt100 temperature on
  // each channel whose entry is 1, the others off.
  void NewProject(std::array<int, 4> on = {1, 0, 0, 0});
  // Answers the channel settings as NewProject does, and counts the showing.
  ModalScript::Action SaveChannels(std::array<int, 4> on);
  // Counts every library reading the acquisition cycle makes, and those made while another
  // library call (opening or closing the unit) was still under way.
  void CountReadings();
  // Start then Stop: leaves a finished, unsaved measurement.
  void MeasureAndStop();

  // Runs `command` while `script` answers the windows it opens; expects the script to be used up
  // with no surprise.
  template <class Command>
  void Run(ModalScript &script, Command &&command) {
    command();
    ExpectDone(script);
  }
  static void ExpectDone(ModalScript &script);

  QAction *Action(const char *name) const;
  QMenu *Menu(const char *name) const;
  QString Text(const char *labelName) const;
  // The data folder and user folder below the start folder.
  QString StartFolder() const { return dir_.path(); }
  // Every project file below the start folder, by full path.
  QStringList SavedProjects() const;
  QString LogFileText(const QString &dataFolder = "Pomiary") const;

  QTemporaryDir dir_;
  QString previousDirectory_;
  std::unique_ptr<LoopbackUnit> unit_;
  Session session_;
  UnitConnection connection_;
  Measurement measurement_;
  Project project_;
  std::unique_ptr<MainWindow> window_;
  int channelDialogsShown_ = 0;
  int readings_ = 0;
  int readingsDuringACall_ = 0;
};
