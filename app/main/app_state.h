// Application-wide state of Vorn207: what the main window, the dialogs and the project file
// share. There is one instance for the process (appState()); every window reads and writes it
// on the user-interface thread only, so it needs no locking.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "measure/channel_mode.h"

// Interface languages (CurrentLanguage).
enum Language : int { LanguagePolish = 1, LanguageEnglish = 2 };

// Values of MeasurementState.
enum MeasurementStateValue : int {
  NothingToSave = 0,       // nothing measured, or the last measurement was saved
  MeasurementRunning = 1,  // a measurement is being recorded
  UnsavedMeasurement = 2,  // a finished measurement that has not been saved
};

// Who is logged in and where this session's files go.
struct LoginRecord {
  QString UserName;
  QString DataFolder;   // "Pomiary" or "Measurement", chosen at login from the language
  QString ProjectDate;  // the login date, replaced by the measurement date of an opened project
};

struct AppState {
  // Session.
  QString LoginUser;  // login name of the last successful login; empty until the first
  LoginRecord LoginInfo;
  int CurrentLanguage = LanguagePolish;
  QString StartFolder;  // the working directory at program start; data folders are made below it
  bool QuitRequested = false;  // the program is ending (a signal): no further login is shown

  // Unit connection.
  QString UnitAddress;       // "a.b.c.d:port" of the networked unit (built-in default or --unit)
  int16_t DeviceHandle = 0;  // handle of the open unit; 0 before the first open, kept after close
  uint32_t LastStatus = 0;   // status of the most recent library call
  bool UnitOpen = false;     // a unit is open and must be closed before the process ends
  std::array<QString, 7> UnitInfo;  // unit information codes 0 to 6
  QString DeviceVariant;            // UnitInfo[3] taken at New project, written to project files
  QString DeviceSerial;             // UnitInfo[4] taken at New project, written to project files

  // The channel table, written by the channel settings and the project-file reader.
  ::ChannelModes ChannelModes;

  // Measurement.
  int MeasurementState = NothingToSave;
  bool Running = false;    // the acquisition tick shows and records only while this is set
  int SampleCount = 0;     // ticks completed in the current measurement
  double CyclePeriod = 0;  // seconds: 0.8 x enabled channels, set at New project
  double StartTicks = 0;   // milliseconds of the steady clock at Start
  double TimeLimit = 0;    // seconds; 0 or less means no limit
  bool Filtered = false;   // readings are requested filtered

  // Project opened from a file.
  int ProjectOpened = 0;  // 1 after a successful open, 0 after New project
  QString ProjectFileName;
  QString StartTimeText;
  int LoadedSampleCount = 0;
};

AppState &appState();

// Puts every field back to its value at program start (tests run several sessions in one process).
void resetAppState();
