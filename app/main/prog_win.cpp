/*
 * The main window: a fixed-size dark panel with four channel charts, each carrying its own value
 * and unit labels, plus the menu bar, a set of actions, two timers and two file dialogs. Commands
 * read and change the shared appState() and pass project reading and writing, project info, time
 * settings, channel settings and the acquisition tick to shellHooks(); each step is skipped when
 * its hook is empty. After construction, Start() shows the splash, starts the clock timer and runs
 * the login (Config), and only then shows the window. StartActionExecute runs Timer2, whose ticks
 * call the acquisition hook one at a time, and StopActionExecute halts it and marks the
 * measurement unsaved. A close passes through FormCloseQuery and then FormClose, after which
 * closed_ refuses any further close.
 */
#include "main/prog_win.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLineSeries>
#include <QMenuBar>
#include <QTimer>

#include "dialogs/about_box.h"
#include "dialogs/artwork.h"
#include "dialogs/logo_form.h"
#include "dialogs/message_form.h"
#include "dialogs/panel_ch.h"
#include "dialogs/password_form.h"
#include "main/app_state.h"
#include "main/clock_text.h"
#include "main/formatted_axis.h"
#include "main/qt_translations.h"
#include "main/question_box.h"
#include "main/quit_request.h"
#include "main/shell_hooks.h"
#include "main/ui_wait.h"
#include "main/unit_connection.h"

namespace {
// Shown in each chart's value label at construction and again after every Stop.
const QString kTenDashes = QStringLiteral("----------");
const QString kPanelStopped = QStringLiteral("          -----------");  // ten blanks, eleven dashes
const QString kTimePatternAxis = QStringLiteral("#,##0.0###");
const QString kValuePatternAxis = QStringLiteral("#,##0.000###");

bool English() {
  return appState().CurrentLanguage == LanguageEnglish;
}
// The language is read at each call, so a message follows a language switch at once; both texts
// are taken as UTF-8.
QString Tr(const char *polish, const char *english) {
  return QString::fromUtf8(English() ? english : polish);
}

// Only the WindowText role is replaced; the widget's other palette colours are kept.
void SetTextColour(QWidget *w, const QColor &colour) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, colour);
  w->setPalette(pal);
}

// Enters `folder` (relative to the current directory), creating it when it cannot be entered.
// Failures are silent: the current directory then stays where it was.
void EnterOrCreate(const QString &folder) {
  if (QDir::setCurrent(folder)) return;
  // The result of mkdir is not checked: if the folder exists but cannot be entered, the second
  // setCurrent fails too and the directory stays unchanged.
  QDir().mkdir(folder);
  QDir::setCurrent(folder);
}

// Qt's chart layout centres the title on every pass, where it would cover the value label. The
// chart keeps its title (it reserves the title row), drawn invisibly, and shows it through an item
// of its own at a fixed place at the left of that row.
void ShowTitleAtTheLeft(QChart *chart, const QFont &font, const QRect &beside) {
  chart->setTitleBrush(QColor(Qt::transparent));
  // The item is a child of the chart and is deleted with it, but it copies the title text once, so
  // a later setTitle does not reach it.
  auto *title = new QGraphicsSimpleTextItem(chart->title(), chart);
  title->setFont(font);
  title->setBrush(Qt::white);
  const qreal height = title->boundingRect().height();
  // Centred on the row of the `beside` rectangle: with the value label's top 8 and height 20, a
  // text 16 pixels high goes to y = 8 + (20 - 16) / 2 = 10, level with that label.
  title->setPos(8, beside.top() + (beside.height() - height) / 2);
}
}  // namespace

// BuildMenu has to run before the lines below that disable Info and SetTimePom, because those
// actions are only created there.
TProgWin::TProgWin(QWidget *parent) : QMainWindow(parent) {
  setObjectName("ProgWin");
  setWindowTitle("KALIX v_1.1");
  setWindowIcon(ProgramIcon());
  // Without a maximise button and with the fixed size, the window always stays at 1024 × 750.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(1024, 750);
  move(215, 181);

  auto *panel = new QWidget(this);
  panel->setObjectName("Panel1");
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, QColor(64, 64, 64));
  panel->setPalette(pal);
  setCentralWidget(panel);
  BuildCharts(panel);
  BuildMenu();

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // This 500 ms clock only refreshes the panel's date and time; it is started in Start(), not
  // here.
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, &TProgWin::Timer1Timer);
  // Timer2's interval is set by SetCyclePeriod, and the timer is started only by
  // StartActionExecute.
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  // Cycles start at this timer, every CyclePeriod: a coarse timer would let them wander.
  Timer2->setTimerType(Qt::PreciseTimer);
  connect(Timer2, &QTimer::timeout, this, &TProgWin::Timer2Timer);

  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setObjectName("SaveDialog1");
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setDefaultSuffix("vorn");
  SaveDialog1->setNameFilter("Pliki vorntext (*.vorn)");
  SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
  // The open dialog takes the save dialog's directory each time it is shown (see
  // OpenActionExecute).
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName("OpenDialog1");
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setNameFilter("Pliki vorntext(*.vorn)");
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);

  // Construction, in the program's order: empty project texts, Polish, no project information
  // yet, no acquisition, the panel window made but hidden.
  AppState &s = appState();
  s.StartTimeText.clear();
  s.ProjectFileName.clear();
  s.CurrentLanguage = LanguagePolish;
  UseQtTranslations(LanguagePolish);
  // Info stays disabled until a project is created or opened, and SetTimePom until a New project.
  Info->setEnabled(false);
  Timer2->stop();
  // The panel window is a child of this window and is made once; EKSPanelClick shows it or brings
  // it to the front.
  PanelCH = new TPanelCH(this);
  PanelCH->hide();
  SetTimePom->setEnabled(false);
}

TProgWin::~TProgWin() = default;

void TProgWin::BuildCharts(QWidget *panel) {
  // Two columns of views at x 7 and 512 and two rows at y 2 and 352, each 497 × 345, which leaves
  // a gap of 8 pixels across and 5 down.
  static const QPoint places[] = {{7, 2}, {512, 2}, {7, 352}, {512, 352}};
  QFont titleFont("Arial");
  titleFont.setPointSize(12);
  titleFont.setBold(true);
  QFont axisFont = font();
  axisFont.setPixelSize(11);
  QFont valueFont = font();
  valueFont.setPixelSize(13);
  QPen gridPen(QColor(192, 192, 192));
  gridPen.setStyle(Qt::DotLine);

  for (int i = 0; i < 4; ++i) {
    // `i` indexes the arrays and ChannelColour (0–3), while `channel` numbers the object names and
    // titles (1–4).
    const int channel = i + 1;
    const QColor colour = ChannelColour(i);
    // The view takes ownership of the chart, and the chart takes ownership of the series and axes
    // added to it.
    auto *chart = new QChart;
    chart->setObjectName(QString("Chart%1").arg(channel));
    chart->legend()->hide();
    chart->setBackgroundBrush(Qt::black);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setPlotAreaBackgroundBrush(Qt::black);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setMargins(QMargins(4, 2, 10, 4));
    chart->setTitle(QString("CH_%1").arg(channel));
    chart->setTitleFont(titleFont);

    auto *series = new QLineSeries;
    series->setObjectName(QString("Series%1").arg(channel));
    series->setPen(QPen(colour, 1.0));
    series->setPointsVisible(false);
    chart->addSeries(series);

    // Qt gives each label an equal share of the axis and elides what does not fit: five steps
    // leave room for "10,000.0".
    auto *timeAxis = new FormattedValueAxis(kTimePatternAxis, 5);
    auto *valueAxis = new FormattedValueAxis(kValuePatternAxis, 6);
    for (FormattedValueAxis *axis : {timeAxis, valueAxis}) {
      axis->setLinePen(QPen(Qt::white));
      axis->setLabelsBrush(Qt::white);
      axis->setLabelsFont(axisFont);
      axis->setGridLinePen(gridPen);
      axis->setTitleBrush(Qt::white);
      axis->setTitleFont(axisFont);
    }
    timeAxis->setObjectName(QString("TimeAxis%1").arg(channel));
    valueAxis->setObjectName(QString("ValueAxis%1").arg(channel));
    timeAxis->setTitleText("czas [s]");
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    series->attachAxis(timeAxis);
    series->attachAxis(valueAxis);
    // Placeholder ranges, kept until data sets the axes.
    timeAxis->setRange(0, 10);
    valueAxis->setRange(0, 1);

    auto *view = new QChartView(chart, panel);
    view->setObjectName(QString("CH_%1").arg(channel));
    view->setGeometry(QRect(places[i], QSize(497, 345)));
    view->setRenderHint(QPainter::Antialiasing);
    // Every tick moves the line, the axis labels and often the plot area: the whole chart is
    // repainted, so a repaint of part of it can never leave pieces of an older frame around.
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(Qt::black);

    // The labels are children of the view and sit over the chart's title row at x 230 and x 300.
    auto *value = new QLabel(kTenDashes, view);
    value->setObjectName(QString("ST_CH%1").arg(channel));
    value->setGeometry(230, 8, 60, 20);
    auto *unit = new QLabel("[   ]", view);
    unit->setObjectName(QString("ST_j%1").arg(channel));
    unit->setGeometry(300, 8, 60, 20);
    // The labels paint their own black background: a see-through label made every change of
    // its text repaint the chart beneath it in part, and such a partial repaint records the
    // chart's new line and axis labels as drawn, so the old ones elsewhere were never erased.
    for (QLabel *label : {value, unit}) {
      label->setFont(valueFont);
      SetTextColour(label, colour);
      label->setAutoFillBackground(true);
      QPalette background = label->palette();
      background.setColor(QPalette::Window, Qt::black);
      label->setPalette(background);
    }
    ShowTitleAtTheLeft(chart, titleFont, value->geometry());

    // The accessors Chart(n), Series(n) and the others map channel n to index n − 1 of these
    // arrays.
    charts_[i] = view;
    series_[i] = series;
    timeAxes_[i] = timeAxis;
    valueAxes_[i] = valueAxis;
    valueLabels_[i] = value;
    unitLabels_[i] = unit;
  }
}

void TProgWin::BuildMenu() {
  QMenuBar *bar = menuBar();
  bar->setObjectName("MainMenu1");
  // Creates an action inside `menu`, names it, and connects its triggered signal to `handler`,
  // which may be a member function or a lambda.
  auto item = [this](QMenu *menu, const char *name, const QString &caption, auto handler) {
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  // The menu's own action, which is the entry shown in the bar or in the parent menu, gets the
  // name with "Item" added.
  auto submenu = [](QWidget *owner, const char *name, const QString &caption) {
    auto *menu = new QMenu(caption, owner);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(QString(name) + "Item");
    return menu;
  };

  Projekt = submenu(bar, "Projekt", "&Projekt");
  NewProj = item(Projekt, "NewProj", "&Nowy", &TProgWin::NewProjClick);
  OpenProj = item(Projekt, "OpenProj", QString::fromUtf8("&Otwórz"), &TProgWin::OpenProjClick);
  Info = item(Projekt, "Info", "Informacje o projekcie", &TProgWin::InfoClick);
  SaveProj = item(Projekt, "SaveProj", "&Zapisz jako...", &TProgWin::SaveProjClick);
  Projekt->addSeparator();
  LogOut = item(Projekt, "LogOut", "Wyloguj", &TProgWin::LogOutClick);
  Konczenie = item(Projekt, "Konczenie", QString::fromUtf8("Zakończ"), &TProgWin::KonczenieClick);
  bar->addMenu(Projekt);

  ProgInfo = submenu(bar, "ProgInfo", "&Eksperyment");
  EKSStart = item(ProgInfo, "EKSStart", "Start", &TProgWin::EKSStartClick);
  EKSPanel = item(ProgInfo, "EKSPanel", "Panel", &TProgWin::EKSPanelClick);
  SetTimePom = item(ProgInfo, "SetTimePom", "&Ustawienia", &TProgWin::SetTimePomClick);
  bar->addMenu(ProgInfo);

  Tools = submenu(bar, "Tools", QString::fromUtf8("Narzędzia"));
  Language = submenu(Tools, "Language", QString::fromUtf8("Język"));
  PL = item(Language, "PL", "polski", &TProgWin::PLClick);
  ANG = item(Language, "ANG", "angielski", &TProgWin::ANGClick);
  Tools->addMenu(Language);
  bar->addMenu(Tools);

  // "About" is a plain action directly on the bar, not a menu.
  Oprogramie1 = bar->addAction("O programie...");
  Oprogramie1->setObjectName("Oprogramie1");
  connect(Oprogramie1, &QAction::triggered, this, &TProgWin::Oprogramie1Click);

  // ActionList1: the commands behind the menu items.
  auto action = [this](const char *name, auto handler) {
    auto *a = new QAction(this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  StartAction = action("StartAction", &TProgWin::StartActionExecute);
  StopAction = action("StopAction", &TProgWin::StopActionExecute);
  SaveAction = action("SaveAction", &TProgWin::SaveActionExecute);
  LogowanieAction = action("LogowanieAction", [this] { LogowanieActionExecute(); });
  OpenAction = action("OpenAction", &TProgWin::OpenActionExecute);
}

// Disabling the menu's action greys out its entry, so the menu cannot be opened at all.
void TProgWin::EnableMenu(QMenu *menu, bool enabled) {
  menu->menuAction()->setEnabled(enabled);
}

bool TProgWin::Start() {
  {
    // The splash runs in its own scope, so it is destroyed before the quit check and the login.
    TLogoForm splash(nullptr);
    splash.exec();
  }
  if (QuitRequested()) return false;
  // The clock starts before the login, so the panel's date and time keep running while the login
  // form is open.
  Timer1->start();
  if (!InitMachine()) return false;
  show();
  return true;
}

// Called again at each log out: the channel-settings window is recreated every time, or dropped
// when there is no hook.
bool TProgWin::Config() {
  AppState &s = appState();
  if (shellHooks().makeChannelSettings)
    channelSettings_ = shellHooks().makeChannelSettings(this);
  else
    channelSettings_.reset();
  // The first call records the start folder, and each later call returns there first, so a second
  // login enters StartFolder/<data folder>/<user> again rather than nesting inside the previous
  // user's folder.
  if (s.StartFolder.isEmpty()) s.StartFolder = QDir::currentPath();
  QDir::setCurrent(s.StartFolder);
  s.Running = false;
  s.MeasurementState = NothingToSave;

  // Cancelling the start-up login ends the program at once: nothing further is made on disk.
  if (!LogowanieActionExecute()) return false;

  s.LoginInfo.UserName = s.LoginUser;
  s.LoginInfo.ProjectDate = CurrentDateText();
  // The data folder's name follows the language in effect at the moment of login.
  s.LoginInfo.DataFolder = English() ? "Measurement" : "Pomiary";
  EnterOrCreate(s.LoginInfo.DataFolder);
  const QString &user = s.LoginInfo.UserName;
  // With an empty user name no log line is written and the current folder stays the data folder.
  if (!user.isEmpty()) {
    QFile log("logfile.txt");
    if (log.open(QIODevice::Append | QIODevice::Text)) {
      // The log is appended in the data folder, before the user's folder is entered.
      log.write(QString::asprintf("Data logowania:   %s          User:   %s\n",
                                  s.LoginInfo.ProjectDate.toUtf8().constData(),
                                  user.toUtf8().constData())
                    .toUtf8());
    }
    EnterOrCreate(user);
  }
  // The save dialog opens in the folder reached above, which is normally the user's folder.
  SaveDialog1->setDirectory(QDir::currentPath());
  return true;
}

bool TProgWin::LogowanieActionExecute() {
  if (QuitRequested()) return false;
  // The form ends the program on cancel only while this window is not yet shown, which means only
  // at the start-up login.
  TPasswordForm form(/*exitOnCancel=*/!isVisible(), this);
  form.exec();
  return !form.ExitRequested() && !QuitRequested();
}

void TProgWin::SetLanguage(int language) {
  // Any value other than the two languages is ignored. The translations and appState are not
  // changed here; PLClick and ANGClick do that.
  if (language != LanguagePolish && language != LanguageEnglish) return;
  const bool en = language == LanguageEnglish;
  auto set = [en](QAction *a, const char *polish, const char *english) {
    a->setText(QString::fromUtf8(en ? english : polish));
  };
  set(Projekt->menuAction(), "&Projekt", "&Project");
  set(NewProj, "&Nowy", "&New");
  set(OpenProj, "&Otwórz", "&Open");
  set(Info, "Informacje o projekcie", "About project");
  set(SaveProj, "&Zapisz jako...", "&Save as...");
  set(LogOut, "Wyloguj", "Logging out");
  set(Konczenie, "Zakończ", "Exit");
  set(ProgInfo->menuAction(), "&Eksperyment", "&Experiment");
  set(EKSPanel, "Panel", "Panel");
  set(SetTimePom, "&Ustawienia", "&Setting");
  set(Tools->menuAction(), "Narzędzia", "Tools");
  set(Language->menuAction(), "Język", "Language");
  set(PL, "polski", "polish");
  set(ANG, " angielski", "english");
  set(Oprogramie1, "O programie...", "About...");
  for (FormattedValueAxis *axis : timeAxes_) axis->setTitleText(en ? "time [s]" : "czas [s]");
}

void TProgWin::ShowUnitLabels() {
  const AppState &s = appState();
  for (int channel = 1; channel <= 4; ++channel) {
    // Channel n takes its unit from ChannelModes[n − 1]; the same text goes to the chart and to
    // the panel window.
    const QString text = "[" + s.ChannelModes[channel - 1].unit + "]";
    UnitLabel(channel)->setText(text);
    PanelCH->UnitField(channel)->setText(text);
  }
}

void TProgWin::SetTimeLimit(double seconds) {
  appState().TimeLimit = seconds;
}

void TProgWin::SetCyclePeriod() {
  AppState &s = appState();
  int enabled = 0;
  // Example: three channels with a non-zero type give CyclePeriod 2.4 s and an interval of 2400
  // ms. With none, the interval is 0, and StartActionExecute then does not start Timer2.
  for (const ChannelMode &mode : s.ChannelModes) enabled += mode.type != 0 ? 1 : 0;
  s.CyclePeriod = 0.8 * enabled;
  Timer2->setInterval(static_cast<int>(s.CyclePeriod * 1000));
}

void TProgWin::MarkStartTime() {
  appState().StartTicks = SteadyMilliseconds();
}

double TProgWin::ElapsedSeconds() const {
  // Steady milliseconds converted to seconds: 12,345 ms after MarkStartTime gives 12.345.
  return (SteadyMilliseconds() - appState().StartTicks) * 0.001;
}

bool TProgWin::SavedInsteadAfterQuestion() {
  // The question is asked only for an unsaved finished measurement. Answering "no" returns false
  // and lets the caller go on and drop it; answering "yes" returns true after the save attempt,
  // even if that save was cancelled or failed.
  if (appState().MeasurementState != UnsavedMeasurement) return false;
  if (AskQuestion(Tr("Czy zapisac wyniki z poprzedniej rejestracji?",
                     "Would you like to save last project"),
                  "Info..")) {
    SaveActionExecute();
    return true;
  }
  return false;
}

void TProgWin::NewProjClick() {
  AppState &s = appState();
  // Any open device is closed first, and when the unit cannot be reached nothing else changes.
  if (s.DeviceHandle != 0) CloseDevice();
  if (!TestConnection()) return;
  ReadUnitInfo();
  s.ProjectOpened = 0;
  // A save in place of the New project ends the command here, with ProjectOpened already 0.
  if (SavedInsteadAfterQuestion()) return;
  s.MeasurementState = NothingToSave;
  if (channelSettings_) channelSettings_->ShowModal();
  // Variant and serial are copied from UnitInfo entries 3 and 4 after the settings dialog; the
  // cycle period then follows the channel modes just chosen.
  s.DeviceVariant = s.UnitInfo[3];
  s.DeviceSerial = s.UnitInfo[4];
  SetCyclePeriod();
  ShowUnitLabels();
  SetTimePom->setEnabled(true);
  Info->setEnabled(true);
}

void TProgWin::OpenProjClick() {
  OpenActionExecute();
  const AppState &s = appState();
  // The charts' unit labels are set again whatever the outcome of the open, from the channel modes
  // as they now stand.
  for (int channel = 1; channel <= 4; ++channel)
    UnitLabel(channel)->setText("[" + s.ChannelModes[channel - 1].unit + "]");
}

void TProgWin::OpenActionExecute() {
  AppState &s = appState();
  if (SavedInsteadAfterQuestion()) return;
  s.MeasurementState = NothingToSave;
  OpenDialog1->setDirectory(SaveDialog1->directory());
  // A cancelled dialog or an empty selection leaves everything as it was.
  if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return;
  const QString fileName = OpenDialog1->selectedFiles().first();
  const bool read = shellHooks().readProjectFile && shellHooks().readProjectFile(*this, fileName);
  if (!read) return;
  // SettingsSaved is set to 0, so Start refuses to run after an Open until a New project saves
  // settings again.
  if (channelSettings_) channelSettings_->SetSettingsSaved(0);
  s.ProjectOpened = 1;
  ShowUnitLabels();
  Info->setEnabled(true);
}

void TProgWin::InfoClick() {
  if (shellHooks().showProjectInfo) shellHooks().showProjectInfo(*this);
}

void TProgWin::SaveProjClick() {
  SaveActionExecute();
}

void TProgWin::SaveActionExecute() {
  AppState &s = appState();
  if (s.MeasurementState == NothingToSave) {
    ShowInfoMessage(Tr("Brak danych do zapisu.", "Data to save no exists."));
    return;
  }
  // The dialog starts in the current folder, which Config normally sets to the user's folder.
  SaveDialog1->setDirectory(QDir::currentPath());
  if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty()) return;
  QString fileName = SaveDialog1->selectedFiles().first();
  // The suffix test ignores case, so "run.VORN" is kept as it is, while "run" becomes "run.vorn".
  if (!fileName.endsWith(".vorn", Qt::CaseInsensitive)) fileName += ".vorn";
  // A file that could not be written keeps the measurement, so it can be saved elsewhere.
  if (!shellHooks().writeProjectFile || !shellHooks().writeProjectFile(*this, fileName)) return;
  s.MeasurementState = NothingToSave;
}

void TProgWin::EKSStartClick() {
  if (appState().Running)
    StopActionExecute();
  else
    StartActionExecute();
}

void TProgWin::StartActionExecute() {
  AppState &s = appState();
  // A Start needs a channel-settings window whose settings are saved, which means a New project
  // whose settings were saved.
  if (!channelSettings_ || channelSettings_->SettingsSaved() != 1) {
    ShowInfoMessage(Tr("Nie utworzono nowego projektu.", "New project not exists."));
    return;
  }
  // The start time is marked and Timer2 started before the unsaved-data question, so a Start
  // answered with a save returns with Timer2 running while Running is still false.
  MarkStartTime();
  if (Timer2->interval() > 0) Timer2->start();
  if (SavedInsteadAfterQuestion()) return;
  // The count is reset and the series are cleared before the hook, so the hook starts from empty
  // charts.
  s.SampleCount = 0;
  for (QLineSeries *series : series_) series->clear();
  if (shellHooks().measurementStarted) shellHooks().measurementStarted(*this);
  EKSStart->setText("STOP");
  // The Project menu stays locked while the measurement runs, so New, Open, Save and Log out
  // cannot start under it.
  EnableMenu(Projekt, false);
  SetTimePom->setEnabled(false);
  Oprogramie1->setEnabled(true);
  s.MeasurementState = MeasurementRunning;
  s.Running = true;
}

void TProgWin::StopActionExecute() {
  AppState &s = appState();
  Timer2->stop();
  s.Running = false;
  EKSStart->setText("Start");
  EnableMenu(Projekt, true);
  Oprogramie1->setEnabled(true);
  SetTimePom->setEnabled(true);
  // From here until a save succeeds, the close, log out, New and Open commands all ask about
  // saving.
  s.MeasurementState = UnsavedMeasurement;
  for (int channel = 1; channel <= 4; ++channel) {
    PanelCH->ValueField(channel)->setText(kPanelStopped);
    ValueLabel(channel)->setText(kTenDashes);
  }
}

void TProgWin::LogOutClick() {
  // Config's result is not used; because this window is visible, the login form does not end the
  // program on cancel.
  if (appState().MeasurementState == UnsavedMeasurement &&
      AskQuestion("Czy zapisac wyniki przed wylogowaniem?", "Wylogowanie..."))
    SaveActionExecute();
  Config();
}

void TProgWin::KonczenieClick() {
  close();
}

void TProgWin::EKSPanelClick() {
  if (PanelCH->isVisible()) {
    PanelCH->raise();
    PanelCH->activateWindow();
  } else {
    PanelCH->show();
  }
}

void TProgWin::SetTimePomClick() {
  if (shellHooks().showTimeSettings) shellHooks().showTimeSettings(*this);
}

void TProgWin::PLClick() {
  // Order: the shared language, then Qt's own texts, then the menus and axes, then the
  // channel-settings window if there is one.
  appState().CurrentLanguage = LanguagePolish;
  UseQtTranslations(LanguagePolish);
  SetLanguage(LanguagePolish);
  if (channelSettings_) channelSettings_->SetLanguage(LanguagePolish);
}

void TProgWin::ANGClick() {
  appState().CurrentLanguage = LanguageEnglish;
  UseQtTranslations(LanguageEnglish);
  SetLanguage(LanguageEnglish);
  if (channelSettings_) channelSettings_->SetLanguage(LanguageEnglish);
}

void TProgWin::Oprogramie1Click() {
  TAboutBox about(appState().CurrentLanguage, this);
  about.exec();
}

void TProgWin::Timer1Timer() {
  // FormClose deletes the panel and nulls the pointer, so a tick that arrives after it does
  // nothing.
  if (!PanelCH) return;
  PanelCH->ST_Data->setText(CurrentDateText());
  PanelCH->ST_Czas->setText(CurrentTimeText());
}

void TProgWin::Timer2Timer() {
  // No cycle starts while another library call is still under way (opening the unit at a New
  // project while the timer runs on after a Start answered with a save): calls to the library
  // stay one at a time.
  if (tickRunning_ || LibraryCallInFlight() || !shellHooks().acquisitionTick) return;
  // The flag also turns away a timeout delivered while the hook is still running, for example if
  // the hook processes events.
  tickRunning_ = true;
  shellHooks().acquisitionTick(*this);
  tickRunning_ = false;
}

bool TProgWin::FormCloseQuery() {
  AppState &s = appState();
  // A running measurement always refuses the close.
  if (s.MeasurementState == MeasurementRunning) {
    ShowInfoMessage(Tr("Trwa rejestracja danych!", "Measurement in progress!"));
    return false;
  }
  if (s.MeasurementState == UnsavedMeasurement &&
      AskQuestion(Tr("Czy zapisac wyniki przed wyjsciem z programu?",
                     "Would you like to save project before finish exit?"),
                  Tr("Kończenie pracy programu...", "Finish program..."))) {
    SaveActionExecute();
    // Choosing to save refuses this close even when the save succeeds; the user has to close
    // again. Answering "no" closes without saving.
    return false;
  }
  Timer1->stop();
  return true;
}

void TProgWin::FormClose() {
  // The acquisition timer stops before the device is closed, so no tick can reach the unit after
  // that.
  Timer2->stop();
  channelSettings_.reset();
  if (PanelCH) {
    PanelCH->hide();
    // The panel is deleted later, not at once, because this may run inside an event handler.
    PanelCH->deleteLater();
    PanelCH = nullptr;
  }
  CloseDevice();
  closed_ = true;
}

void TProgWin::closeEvent(QCloseEvent *event) {
  // While a library call is still running the unit cannot be closed under it.
  if (closed_ || LibraryCallInFlight() || !FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}
