// The main window of Vorn207 ("ProgWin"): four channel charts, the menu with every command, the
// clock, the login and the per-user folders. Shared state lives in appState().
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
class ChannelSettingsWindow;
class FormattedValueAxis;
class TPanelCH;

class TProgWin : public QMainWindow {
  Q_OBJECT
 public:
  explicit TProgWin(QWidget *parent = nullptr);
  ~TProgWin() override;

  // The start-up after construction: the splash, then the login (Config); shows the window.
  // False when the first login was cancelled: the program then ends.
  bool Start();

  // (Re)establishes the login, the folders and a fresh channel-settings dialog. False only when
  // the login asked the program to end (the start-up login was cancelled).
  bool Config();
  bool InitMachine() { return Config(); }
  // 1 Polish, 2 English: menu captions and the charts' time-axis titles.
  void SetLanguage(int language);
  // "[" + unit text + "]" of each channel on its chart and in the panel window.
  void ShowUnitLabels();
  // Measurement time limit in seconds; 0 or less is no limit.
  void SetTimeLimit(double seconds);
  // CyclePeriod and the Timer2 interval from the number of enabled channels.
  void SetCyclePeriod();
  // StartTicks := now; ElapsedSeconds counts from there.
  void MarkStartTime();
  double ElapsedSeconds() const;

  // Menu commands.
  void NewProjClick();
  void OpenProjClick();
  void InfoClick();
  void SaveProjClick();
  void LogOutClick();
  void KonczenieClick();
  void EKSStartClick();
  void EKSPanelClick();
  void SetTimePomClick();
  void PLClick();
  void ANGClick();
  void Oprogramie1Click();
  // Actions.
  void StartActionExecute();
  void StopActionExecute();
  void SaveActionExecute();
  // Shows the login form; false when the program is to end (the start-up login was cancelled).
  bool LogowanieActionExecute();
  void OpenActionExecute();
  // Timers.
  void Timer1Timer();
  void Timer2Timer();

  // What the acquisition tick and the project file reach, channel 1 to 4.
  QChartView *Chart(int channel) const { return charts_.at(channel - 1); }
  QLineSeries *Series(int channel) const { return series_.at(channel - 1); }
  FormattedValueAxis *TimeAxis(int channel) const { return timeAxes_.at(channel - 1); }
  FormattedValueAxis *ValueAxis(int channel) const { return valueAxes_.at(channel - 1); }
  QLabel *ValueLabel(int channel) const { return valueLabels_.at(channel - 1); }  // ST_CHn
  QLabel *UnitLabel(int channel) const { return unitLabels_.at(channel - 1); }    // ST_jn
  TPanelCH *Panel() const { return PanelCH; }
  // The window has been closed: nothing may use the unit for it any more.
  bool Closed() const { return closed_; }
  ChannelSettingsWindow *ChannelSettings() const { return channelSettings_.get(); }
  QTimer *Timer1;
  QTimer *Timer2;
  QFileDialog *SaveDialog1;
  QFileDialog *OpenDialog1;

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  void BuildCharts(QWidget *panel);
  void BuildMenu();
  // False refuses the close.
  bool FormCloseQuery();
  void FormClose();
  // The New-project question about an unsaved measurement: true when it was saved instead.
  bool SavedInsteadAfterQuestion();
  // Enables or disables a menu (its entry in the bar or its item in the parent menu).
  static void EnableMenu(QMenu *menu, bool enabled);

  std::array<QChartView *, 4> charts_{};
  std::array<QLineSeries *, 4> series_{};
  std::array<FormattedValueAxis *, 4> timeAxes_{};
  std::array<FormattedValueAxis *, 4> valueAxes_{};
  std::array<QLabel *, 4> valueLabels_{};
  std::array<QLabel *, 4> unitLabels_{};
  std::unique_ptr<ChannelSettingsWindow> channelSettings_;
  TPanelCH *PanelCH = nullptr;
  bool closed_ = false;
  bool tickRunning_ = false;

  QMenu *Projekt, *ProgInfo, *Tools, *Language;
  QAction *NewProj, *OpenProj, *Info, *SaveProj, *LogOut, *Konczenie;
  QAction *EKSStart, *EKSPanel, *SetTimePom, *PL, *ANG, *Oprogramie1;
  QAction *StartAction, *StopAction, *SaveAction, *LogowanieAction, *OpenAction;
};
