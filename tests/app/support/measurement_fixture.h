// What the measurement tests share: a simulated unit on loopback with discovery pointed at it,
// the real main window with its own session, unit connection, measurement and project started in
// a fresh folder, and a record of every channel the dialog sent to the library.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "channel_dialog_answers.h"
#include "ethernet/simulated_ethernet_unit.h"
#include "modal_script.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/main_window.h"

class QAction;
class QLabel;
class MainWindow;
class FastForwardClock;

// One UsbQm207SetChannel call as the dialog made it.
struct SentChannel {
  int channel, dataType, wires;
  friend bool operator==(const SentChannel &, const SentChannel &) = default;
};

// Answers a file dialog as a user typing the full name and pressing the accept button. (Selecting
// the file programmatically does not reach the name field while that field has the focus.)
ModalScript::Action TypeFileName(const QString &path);

class MeasurementTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The real main window after a login as "laborant".
  void StartLoggedIn();
  // New project: the channel dialog answered with `choices` (saved).
  void NewProject(std::array<ChannelChoice, 4> choices);
  // Runs the clock ahead from here on (pauses take no time, stamps move on by them), and makes
  // Timer2 fire every millisecond.
  FastForwardClock &RunClockAhead();
  // One acquisition cycle run by hand (with Timer2 stopped): started as a Timer2 timeout starts
  // it, then events are handled until it has ended.
  void RunOneCycle();
  // Handles events until `done` holds or `ms` passed; true when it held.
  template <class Predicate>
  bool Within(int ms, Predicate done);

  static void ExpectDone(const ModalScript &script);
  QAction *Action(const char *name) const;
  QLabel *Label(const char *name) const;

  qm207::sim::SimulatedEthernetUnit &Unit() { return *unit_; }

  QTemporaryDir dir_;
  QString previousDirectory_;
  std::unique_ptr<qm207::sim::SimulatedEthernetUnit> unit_;
  Session session_;
  UnitConnection connection_;
  Measurement measurement_;
  Project project_;
  std::unique_ptr<MainWindow> window_;
  std::vector<SentChannel> sent_;
};

bool ProcessUntil(int ms, const std::function<bool()> &done);

template <class Predicate>
bool MeasurementTest::Within(int ms, Predicate done) {
  return ProcessUntil(ms, done);
}
