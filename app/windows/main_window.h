// The main window of Vorn207 ("ProgWin"): four channel charts, the menu with every command, the
// clock, the login and the per-user folders. It works on the session, the unit connection, the
// measurement and the project it is given, and hands each dialog what that dialog needs.
#pragma once

#include <QMainWindow>
#include <array>
#include <memory>

class QAction;
class QChart;
class QChartView;
class QFileDialog;
class QLabel;
class QLineSeries;
class QMenu;
class QTimer;
class AcquisitionCycle;
class ChannelSettingsDialog;
class FormattedValueAxis;
class MeasurementView;
class PanelWindow;
class Measurement;
class Project;
class Session;
class UnitConnection;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(Session &session, UnitConnection &unit, Measurement &measurement, Project &project,
             QWidget *parent = nullptr);
  ~MainWindow() override;

  // The start-up after construction: the splash, then the login (beginSession); shows the window.
  // False when the first login was cancelled: the program then ends.
  bool start();

  // (Re)establishes the login, the folders and a fresh channel-settings dialog. False only when
  // the login asked the program to end (the start-up login was cancelled).
  bool beginSession();
  // 1 Polish, 2 English: menu captions and the charts' time-axis titles.
  void retranslate(int language);
  // "[" + unit text + "]" of each channel on its chart and in the panel window.
  void ShowUnitLabels();
  Session &session() const { return session_; }
  UnitConnection &unit() const { return unit_; }
  Measurement &measurement() const { return measurement_; }
  Project &project() const { return project_; }

  // The cycle period and the Timer2 interval from the number of enabled channels.
  void SetCyclePeriod();
  // The start of the measurement := now.
  void MarkStartTime();

  // Menu commands.
  void newProject();
  void openProject();
  void showProjectInfo();
  void saveProject();
  void logOut();
  void exitProgram();
  void toggleMeasurement();
  void showPanel();
  void showMeasurementTime();
  // The Language menu: the session's language, which this window and its dialogs follow.
  void setLanguage(int language);
  void showAbout();
  // Actions.
  void startMeasurement();
  void stopMeasurement();
  void saveMeasurement();
  // Shows the login form; false when the program is to end (the start-up login was cancelled).
  bool logIn();
  void openProjectFile();
  // Timers.
  void updateClock();
  void runAcquisitionCycle();

  // What the acquisition tick and the project file reach, channel 1 to 4.
  QChartView *Chart(int channel) const { return charts_.at(channel - 1); }
  QLineSeries *Series(int channel) const { return series_.at(channel - 1); }
  FormattedValueAxis *TimeAxis(int channel) const { return timeAxes_.at(channel - 1); }
  FormattedValueAxis *ValueAxis(int channel) const { return valueAxes_.at(channel - 1); }
  QLabel *ValueLabel(int channel) const { return valueLabels_.at(channel - 1); }  // ST_CHn
  QLabel *UnitLabel(int channel) const { return unitLabels_.at(channel - 1); }    // ST_jn
  PanelWindow *Panel() const { return panel_; }
  // The window has been closed: nothing may use the unit for it any more.
  bool Closed() const { return closed_; }
  ChannelSettingsDialog *ChannelSettings() const { return channelSettings_.get(); }
  AcquisitionCycle &acquisitionCycle() const { return *acquisitionCycle_; }
  // The charts as a view of the measurement's points, made when points first reach them: until
  // then the charts keep their empty start-up axes.
  MeasurementView &measurementView();
  QTimer *clockTimer;
  QTimer *acquisitionTimer;
  QFileDialog *saveDialog;
  QFileDialog *openDialog;

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  void BuildCharts(QWidget *panel);
  // A language was chosen: Qt's own texts, the captions and the channel settings follow it.
  void applyLanguage(int language);
  QString InLanguage(const char *polish, const char *english) const;
  void BuildMenu();
  // Asks about a measurement that is running or unsaved; false refuses the close.
  bool mayClose();
  // Stops the timers, drops the dialogs and the panel and closes the unit.
  void releaseOnClose();
  // The New-project question about an unsaved measurement: true when it was saved instead.
  bool SavedInsteadAfterQuestion();
  // Enables or disables a menu (its entry in the bar or its item in the parent menu).
  static void EnableMenu(QMenu *menu, bool enabled);

  Session &session_;
  UnitConnection &unit_;
  Measurement &measurement_;
  Project &project_;
  std::array<QChartView *, 4> charts_{};
  std::array<QLineSeries *, 4> series_{};
  std::array<FormattedValueAxis *, 4> timeAxes_{};
  std::array<FormattedValueAxis *, 4> valueAxes_{};
  std::array<QLabel *, 4> valueLabels_{};
  std::array<QLabel *, 4> unitLabels_{};
  std::unique_ptr<ChannelSettingsDialog> channelSettings_;
  AcquisitionCycle *acquisitionCycle_ = nullptr;
  MeasurementView *measurementView_ = nullptr;
  PanelWindow *panel_ = nullptr;
  bool closed_ = false;
  bool tickRunning_ = false;

  QMenu *Projekt, *ProgInfo, *Tools, *Language;
  QAction *NewProj, *OpenProj, *Info, *SaveProj, *LogOut, *Konczenie;
  QAction *EKSStart, *EKSPanel, *SetTimePom, *PL, *ANG, *Oprogramie1;
  QAction *StartAction, *StopAction, *SaveAction, *LogowanieAction, *OpenAction;
};
