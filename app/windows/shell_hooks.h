// Where the main window meets the windows and work that live outside the shell: the channel
// settings dialog, the acquisition tick, the time settings dialog, the project file and the
// project information window. Each is a replaceable function, installed at start-up; a hook that
// is not installed leaves its command without effect. Tests install their own.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;
class MainWindow;

// What the main window needs of a channel-settings dialog. A fresh one is made at every login.
class ChannelSettingsWindow {
 public:
  virtual ~ChannelSettingsWindow() = default;
  // Shows the dialog modally; returns when it closes.
  virtual void ShowModal() = 0;
  // 1 after a save in which all four channels were configured, else 0.
  virtual int SettingsSaved() const = 0;
  virtual void SetSettingsSaved(int value) = 0;
  // 1 Polish, 2 English.
  virtual void setLanguage(int language) = 0;
};

struct ShellHooks {
  // Makes the channel-settings dialog for a new login (owned by the main window).
  std::function<std::unique_ptr<ChannelSettingsWindow>(QWidget *parent)> makeChannelSettings;
  // One acquisition tick (acquisitionTimer); reads the unit and shows and records what it read.
  std::function<void(MainWindow &window)> acquisitionTick;
  // Start has cleared the charts: a new measurement begins, and nothing of the last one stays.
  std::function<void(MainWindow &window)> measurementStarted;
  // The measurement time dialog, modal; it stores the limit with SetTimeLimit and Filtered.
  std::function<void(MainWindow &window)> showTimeSettings;
  // The project information window, modal.
  std::function<void(MainWindow &window)> showProjectInfo;
  // Writes the project file; false when nothing usable was written (the measurement is kept).
  std::function<bool(MainWindow &window, const QString &fileName)> writeProjectFile;
  // Reads a project file into the application state and the charts; false when none was read.
  std::function<bool(MainWindow &window, const QString &fileName)> readProjectFile;
};

ShellHooks &shellHooks();

// Installs the application's own windows and work into shellHooks().
void InstallApplicationHooks();
