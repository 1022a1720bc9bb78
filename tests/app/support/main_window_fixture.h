// What the main-window tests share: a simulated unit on loopback with discovery pointed at it,
// stand-ins for the windows that live beyond the shell (they meet it through ShellHooks), and a
// fixture that starts the real main window in a fresh start folder.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QString>
#include <QTemporaryDir>
#include <array>
#include <memory>
#include <string>

#include "ethernet/simulated_ethernet_unit.h"
#include "modal_script.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/shell_hooks.h"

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

// Stand-in for the channel-settings dialog: a modal window (object name
// "StandInChannelSettings") that a script answers with SaveChannels() or closes.
class StandInChannelSettings : public QDialog, public ChannelSettingsWindow {
 public:
  explicit StandInChannelSettings(QWidget *parent);
  void ShowModal() override;
  int SettingsSaved() const override { return saved_; }
  void SetSettingsSaved(int value) override { saved_ = value; }
  void setLanguage(int language) override { language_ = language; }
  int Language() const { return language_; }
  int Shown() const { return shown_; }

 private:
  int saved_ = 0;
  int language_ = 0;
  int shown_ = 0;
};

// Answers the stand-in dialog: channel N measures types[N-1] (0 = off), the settings are saved.
ModalScript::Action SaveChannels(Measurement &measurement, std::array<int, 4> types);

// What the stand-in hooks saw.
struct HookLog {
  int channelDialogsMade = 0;
  StandInChannelSettings *channelSettings = nullptr;  // the one in use
  int ticks = 0;
  int timeDialogs = 0;
  int infoWindows = 0;
  QStringList written;  // files the project writer was asked to write
  QStringList read;     // files the project reader was asked to read
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the main window and runs its start-up with `script` answering the login; returns what
  // Start() returned (false: the program would end).
  bool StartWindow(ModalScript &script);
  // Start-up with a successful login as `login`.
  void StartLoggedIn(const QString &login = "laborant", const QString &password = "morwinek");
  // New project against the unit, saving the channel settings with `types`.
  void NewProject(std::array<int, 4> types = {1, 0, 0, 0});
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
  QString LogFileText(const QString &dataFolder = "Pomiary") const;

  QTemporaryDir dir_;
  QString previousDirectory_;
  std::unique_ptr<LoopbackUnit> unit_;
  Session session_;
  UnitConnection connection_;
  Measurement measurement_;
  Project project_;
  std::unique_ptr<MainWindow> window_;
  HookLog hooks_;
};
