/*
 * Builds the fixed-size main window with four chart views, each with a line series, two formatted
 * axes and a value and unit label, plus the menu bar, two timers and two Qt file dialogs. start()
 * shows the splash screen, starts the clock and calls beginSession(), which logs the user in and
 * moves into the data and user folders. A project comes from New (unit reconnected, channel
 * settings, cycle period) or Open; startMeasurement() then runs acquisitionTimer, whose ticks call
 * the AcquisitionCycle one at a time. The measurement's state (NothingToSave, MeasurementRunning,
 * UnsavedMeasurement) decides the save questions, and language changes return to this window
 * through Session::languageChanged.
 */
#include "windows/main_window.h"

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

#include "charts/formatted_axis.h"
#include "measurement/acquisition.h"
#include "measurement/clock_text.h"
#include "measurement/project_commands.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/qt_translations.h"
#include "session/quit_request.h"
#include "session/session.h"
#include "session/ui_wait.h"
#include "session/unit_connection.h"
#include "windows/about_box.h"
#include "windows/artwork.h"
#include "windows/channel_settings_dialog.h"
#include "windows/login_dialog.h"
#include "windows/measurement_time_dialog.h"
#include "windows/message_window.h"
#include "windows/panel_window.h"
#include "windows/project_info_dialog.h"
#include "windows/question_box.h"
#include "windows/splash_screen.h"

namespace {
// Shown in a chart's value label when no value is current, at construction and after a stop.
const QString kTenDashes = QStringLiteral("----------");
const QString kPanelStopped = QStringLiteral("          -----------");  // ten blanks, eleven dashes
// Label patterns handed to FormattedValueAxis for the time axes and the value axes.
const QString kTimePatternAxis = QStringLiteral("#,##0.0###");
const QString kValuePatternAxis = QStringLiteral("#,##0.000###");

// QLabel draws its text with the WindowText role, so only that role is changed.
void SetTextColour(QWidget *w, const QColor &colour) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, colour);
  w->setPalette(pal);
}

// Enters `folder` (relative to the current directory), creating it when it cannot be entered.
// Failures are silent: the current directory then stays where it was.
void EnterOrCreate(const QString &folder) {
  if (QDir::setCurrent(folder)) return;
  QDir().mkdir(folder);
  QDir::setCurrent(folder);
}

// Qt's chart layout centres the title on every pass, where it would cover the value label. The
// chart keeps its title (it reserves the title row), drawn invisibly, and shows it through an item
// of its own at a fixed place at the left of that row.
void ShowTitleAtTheLeft(QChart *chart, const QFont &font, const QRect &beside) {
  chart->setTitleBrush(QColor(Qt::transparent));
  // Parenting the item to the chart makes it move and be deleted with the chart.
  auto *title = new QGraphicsSimpleTextItem(chart->title(), chart);
  title->setFont(font);
  title->setBrush(Qt::white);
  const qreal height = title->boundingRect().height();
  // Centres the text vertically on the value label's row: with the label at (230, 8, 60, 20) and a
  // text 19 px high, y = 8 + (20 - 19) / 2 = 8.5.
  title->setPos(8, beside.top() + (beside.height() - height) / 2);
}
}  // namespace

MainWindow::MainWindow(Session &session, UnitConnection &unit, Measurement &measurement,
                       Project &project, QWidget *parent)
    : QMainWindow(parent),
      session_(session),
      unit_(unit),
      measurement_(measurement),
      project_(project) {
  setObjectName("ProgWin");
  setWindowTitle("KALIX v_1.1");
  setWindowIcon(ProgramIcon());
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

  // Started only in start(), after the splash, and stopped in mayClose() once the close is
  // allowed.
  clockTimer = new QTimer(this);
  clockTimer->setObjectName("Timer1");
  clockTimer->setInterval(500);
  connect(clockTimer, &QTimer::timeout, this, &MainWindow::updateClock);
  acquisitionTimer = new QTimer(this);
  acquisitionTimer->setObjectName("Timer2");
  // Cycles start at this timer, every cycle period: a coarse timer would let them wander.
  acquisitionTimer->setTimerType(Qt::PreciseTimer);
  connect(acquisitionTimer, &QTimer::timeout, this, &MainWindow::runAcquisitionCycle);
  acquisitionCycle_ = new AcquisitionCycle(*this);

  saveDialog = new QFileDialog(this);
  saveDialog->setObjectName("SaveDialog1");
  saveDialog->setAcceptMode(QFileDialog::AcceptSave);
  saveDialog->setFileMode(QFileDialog::AnyFile);
  // Typed names get ".vorn" from the dialog; saveMeasurement() also appends it when it is missing.
  saveDialog->setDefaultSuffix("vorn");
  saveDialog->setNameFilter("Pliki vorntext (*.vorn)");
  saveDialog->setOption(QFileDialog::DontUseNativeDialog);
  openDialog = new QFileDialog(this);
  openDialog->setObjectName("OpenDialog1");
  openDialog->setAcceptMode(QFileDialog::AcceptOpen);
  openDialog->setFileMode(QFileDialog::ExistingFile);
  openDialog->setNameFilter("Pliki vorntext(*.vorn)");
  openDialog->setOption(QFileDialog::DontUseNativeDialog);

  // Construction, in the program's order: empty project texts, Polish, no project information
  // yet, no acquisition, the panel window made but hidden.
  project_.setStartTimeText(QString());
  project_.setFileName(QString());
  session_.setLanguage(LanguagePolish);
  UseQtTranslations(LanguagePolish);
  // From here on every choice of language reaches this window and its dialogs.
  connect(&session_, &Session::languageChanged, this, &MainWindow::applyLanguage);
  // Stays disabled until New or Open has produced a project.
  Info->setEnabled(false);
  acquisitionTimer->stop();
  panel_ = new PanelWindow(this);
  panel_->hide();
  // Enabled by New and by Stop and disabled again by Start, so the cycle settings cannot change
  // during a run.
  SetTimePom->setEnabled(false);
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildCharts(QWidget *panel) {
  // A 2 x 2 grid of 497 x 345 views: the second column at 512 leaves 8 px after 7 + 497 = 504, and
  // the second row at 352 leaves 5 px after 2 + 345 = 347.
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

  // Index i runs from 0 to 3 for channels 1 to 4; the accessors in the header subtract 1 from the
  // channel to reach these arrays.
  for (int i = 0; i < 4; ++i) {
    const int channel = i + 1;
    const QColor colour = ChannelColour(i);
    auto *chart = new QChart;
    chart->setObjectName(QString("Chart%1").arg(channel));
    chart->legend()->hide();
    chart->setBackgroundBrush(Qt::black);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setPlotAreaBackgroundBrush(Qt::black);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setMargins(QMargins(4, 2, 10, 4));
    // The title keeps the title row reserved; ShowTitleAtTheLeft hides it and draws its own copy.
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
    // The series is already in the chart and both axes are added before attachAxis, which Qt needs
    // for the attachment to take effect.
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(valueAxis, Qt::AlignLeft);
    series->attachAxis(timeAxis);
    series->attachAxis(valueAxis);
    // Start-up ranges of 0 to 10 s and 0 to 1, kept until measurementView() is first made.
    timeAxis->setRange(0, 10);
    valueAxis->setRange(0, 1);

    // The view takes ownership of the chart, so the chart goes when the view, a child of the
    // panel, is deleted.
    auto *view = new QChartView(chart, panel);
    view->setObjectName(QString("CH_%1").arg(channel));
    view->setGeometry(QRect(places[i], QSize(497, 345)));
    view->setRenderHint(QPainter::Antialiasing);
    // Every tick moves the line, the axis labels and often the plot area: the whole chart is
    // repainted, so a repaint of part of it can never leave pieces of an older frame around.
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(Qt::black);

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

    // The arrays are filled in channel order, so channel n is always at index n - 1.
    charts_[i] = view;
    series_[i] = series;
    timeAxes_[i] = timeAxis;
    valueAxes_[i] = valueAxis;
    valueLabels_[i] = value;
    unitLabels_[i] = unit;
  }
}

void MainWindow::BuildMenu() {
  QMenuBar *bar = menuBar();
  bar->setObjectName("MainMenu1");
  // The handler is generic so that both member functions and lambdas can be connected; the context
  // object this drops the connection when the window is deleted.
  auto item = [this](QMenu *menu, const char *name, const QString &caption, auto handler) {
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  auto submenu = [](QWidget *owner, const char *name, const QString &caption) {
    auto *menu = new QMenu(caption, owner);
    menu->setObjectName(name);
    // The menu's own action, which EnableMenu and retranslate use, is named after the menu with
    // "Item" appended.
    menu->menuAction()->setObjectName(QString(name) + "Item");
    return menu;
  };

  Projekt = submenu(bar, "Projekt", "&Projekt");
  NewProj = item(Projekt, "NewProj", "&Nowy", &MainWindow::newProject);
  OpenProj = item(Projekt, "OpenProj", QString::fromUtf8("&Otwórz"), &MainWindow::openProject);
  Info = item(Projekt, "Info", "Informacje o projekcie", &MainWindow::showProjectInfo);
  SaveProj = item(Projekt, "SaveProj", "&Zapisz jako...", &MainWindow::saveProject);
  Projekt->addSeparator();
  LogOut = item(Projekt, "LogOut", "Wyloguj", &MainWindow::logOut);
  Konczenie = item(Projekt, "Konczenie", QString::fromUtf8("Zakończ"), &MainWindow::exitProgram);
  bar->addMenu(Projekt);

  ProgInfo = submenu(bar, "ProgInfo", "&Eksperyment");
  EKSStart = item(ProgInfo, "EKSStart", "Start", &MainWindow::toggleMeasurement);
  EKSPanel = item(ProgInfo, "EKSPanel", "Panel", &MainWindow::showPanel);
  SetTimePom = item(ProgInfo, "SetTimePom", "&Ustawienia", &MainWindow::showMeasurementTime);
  bar->addMenu(ProgInfo);

  Tools = submenu(bar, "Tools", QString::fromUtf8("Narzędzia"));
  Language = submenu(Tools, "Language", QString::fromUtf8("Język"));
  // Only the session changes here; the captions follow when languageChanged reaches
  // applyLanguage().
  PL = item(Language, "PL", "polski", [this] { setLanguage(LanguagePolish); });
  ANG = item(Language, "ANG", "angielski", [this] { setLanguage(LanguageEnglish); });
  Tools->addMenu(Language);
  bar->addMenu(Tools);

  // Added directly to the bar as an action, so it has no submenu.
  Oprogramie1 = bar->addAction("O programie...");
  Oprogramie1->setObjectName("Oprogramie1");
  connect(Oprogramie1, &QAction::triggered, this, &MainWindow::showAbout);

  // ActionList1: the commands behind the menu items.
  auto action = [this](const char *name, auto handler) {
    auto *a = new QAction(this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  StartAction = action("StartAction", &MainWindow::startMeasurement);
  StopAction = action("StopAction", &MainWindow::stopMeasurement);
  SaveAction = action("SaveAction", &MainWindow::saveMeasurement);
  // logIn() returns a result that a menu trigger has no use for, so the lambda discards it.
  LogowanieAction = action("LogowanieAction", [this] { logIn(); });
  OpenAction = action("OpenAction", &MainWindow::openProjectFile);
}

QString MainWindow::InLanguage(const char *polish, const char *english) const {
  // Reads the session's language at each call, so a message always follows the current choice.
  return QString::fromUtf8(session_.english() ? english : polish);
}

MeasurementView &MainWindow::measurementView() {
  // Made on the first call, from startMeasurement(), and kept for the rest of the window's life.
  if (!measurementView_) measurementView_ = new MeasurementView(*this);
  return *measurementView_;
}

void MainWindow::EnableMenu(QMenu *menu, bool enabled) {
  // Disabling the menu's own action greys its bar entry and keeps the whole menu from opening.
  menu->menuAction()->setEnabled(enabled);
}

bool MainWindow::start() {
  {
    // The splash lives in its own scope, so it is destroyed before the quit check and the login
    // form.
    SplashScreen splash(nullptr);
    splash.exec();
  }
  // A quit asked for during the splash ends start-up before the clock starts or a login is shown.
  if (session_.quitRequested()) return false;
  clockTimer->start();
  // A cancelled start-up login returns before show(), so the main window never appears.
  if (!beginSession()) return false;
  show();
  return true;
}

bool MainWindow::beginSession() {
  // Each session replaces the earlier dialog, together with its settings state.
  channelSettings_ = std::make_unique<ChannelSettingsDialog>(measurement_, unit_, this);
  // The start folder is recorded only once. Returning to it first keeps a second login from
  // nesting new data folders inside the previous user's folder.
  if (session_.startFolder().isEmpty()) session_.setStartFolder(QDir::currentPath());
  QDir::setCurrent(session_.startFolder());
  measurement_.setRunning(false);
  measurement_.setState(NothingToSave);

  // Cancelling the start-up login ends the program at once: nothing further is made on disk.
  if (!logIn()) return false;

  LoginRecord login;
  login.UserName = session_.loginUser();
  login.ProjectDate = CurrentDateText();
  // The data folder's name follows the language in effect at login.
  login.DataFolder = session_.english() ? "Measurement" : "Pomiary";
  session_.setLoginInfo(login);
  EnterOrCreate(login.DataFolder);
  const QString &user = login.UserName;
  // With an empty user name, no log line is written and the user folder is skipped.
  if (!user.isEmpty()) {
    QFile log("logfile.txt");
    // Appends to logfile.txt in the data folder, before the user folder is entered; a file that
    // cannot be opened skips the line without a message.
    if (log.open(QIODevice::Append | QIODevice::Text)) {
      log.write(QString::asprintf("Data logowania:   %s          User:   %s\n",
                                  login.ProjectDate.toUtf8().constData(), user.toUtf8().constData())
                    .toUtf8());
    }
    EnterOrCreate(user);
  }
  // Save dialogs start in the user folder.
  saveDialog->setDirectory(QDir::currentPath());
  return true;
}

bool MainWindow::logIn() {
  if (session_.quitRequested()) return false;
  LoginDialog form(session_, unit_, /*exitOnCancel=*/!isVisible(), this);
  form.exec();
  // Also false when a quit was requested while the form was open.
  return !form.ExitRequested() && !session_.quitRequested();
}

void MainWindow::retranslate(int language) {
  // Values other than 1 and 2 leave every caption unchanged.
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
  // Only the time axes have titles; the value axes have none to translate.
  for (FormattedValueAxis *axis : timeAxes_) axis->setTitleText(en ? "time [s]" : "czas [s]");
}

void MainWindow::ShowUnitLabels() {
  for (int channel = 1; channel <= 4; ++channel) {
    // channelModes() is read at indexes 0 to 3, one entry for each channel.
    const QString text = "[" + measurement_.channelModes()[channel - 1].unit + "]";
    UnitLabel(channel)->setText(text);
    panel_->UnitField(channel)->setText(text);
  }
}

void MainWindow::SetCyclePeriod() {
  measurement_.takeCyclePeriodFromChannels();
  // The cycle period is in seconds and is truncated to whole milliseconds: 0.25 s gives 250 ms and
  // 0.0005 s gives 0, which startMeasurement() never starts.
  acquisitionTimer->setInterval(static_cast<int>(measurement_.cyclePeriod() * 1000));
}

void MainWindow::MarkStartTime() {
  measurement_.markStart(SteadyMilliseconds());
}

bool MainWindow::SavedInsteadAfterQuestion() {
  // Only an unsaved measurement leads to a question.
  if (measurement_.state() != UnsavedMeasurement) return false;
  if (AskQuestion(InLanguage("Czy zapisac wyniki z poprzedniej rejestracji?",
                             "Would you like to save last project"),
                  "Info..")) {
    // True once the user chose to save, whether or not a file was actually written.
    saveMeasurement();
    return true;
  }
  return false;
}

void MainWindow::newProject() {
  // An open handle is closed first, so the connection test starts from a closed unit; a failed
  // test leaves the project as it was.
  if (unit_.handle() != 0) unit_.close();
  if (!unit_.testConnection()) return;
  unit_.readInfo();
  project_.setOpened(false);
  // After saving instead, the New command stops here and has to be chosen again.
  if (SavedInsteadAfterQuestion()) return;
  measurement_.setState(NothingToSave);
  if (channelSettings_) channelSettings_->ShowModal();
  unit_.takeDeviceIdentity();
  SetCyclePeriod();
  ShowUnitLabels();
  SetTimePom->setEnabled(true);
  Info->setEnabled(true);
}

void MainWindow::openProject() {
  openProjectFile();
  // Runs even when no file was opened, refreshing the chart labels from the current channel modes.
  for (int channel = 1; channel <= 4; ++channel)
    UnitLabel(channel)->setText("[" + measurement_.channelModes()[channel - 1].unit + "]");
}

void MainWindow::openProjectFile() {
  if (SavedInsteadAfterQuestion()) return;
  measurement_.setState(NothingToSave);
  // The open dialog starts in whatever folder the save dialog last showed.
  openDialog->setDirectory(saveDialog->directory());
  if (openDialog->exec() != QDialog::Accepted || openDialog->selectedFiles().isEmpty()) return;
  const QString fileName = openDialog->selectedFiles().first();
  if (!OpenProjectFile(*this, fileName)) return;
  // With the settings marked unsaved, startMeasurement() refuses to start until the channel
  // settings have been saved again.
  if (channelSettings_) channelSettings_->SetSettingsSaved(0);
  project_.setOpened(true);
  ShowUnitLabels();
  Info->setEnabled(true);
}

void MainWindow::showProjectInfo() {
  ProjectInfoDialog form(session_, unit_, measurement_, project_, this);
  form.exec();
}

void MainWindow::saveProject() {
  saveMeasurement();
}

void MainWindow::saveMeasurement() {
  if (measurement_.state() == NothingToSave) {
    ShowInfoMessage(InLanguage("Brak danych do zapisu.", "Data to save no exists."));
    return;
  }
  saveDialog->setDirectory(QDir::currentPath());
  if (saveDialog->exec() != QDialog::Accepted || saveDialog->selectedFiles().isEmpty()) return;
  QString fileName = saveDialog->selectedFiles().first();
  // "wyniki" becomes "wyniki.vorn"; "a.VORN" keeps its name because the comparison ignores case.
  if (!fileName.endsWith(".vorn", Qt::CaseInsensitive)) fileName += ".vorn";
  // A file that could not be written keeps the measurement, so it can be saved elsewhere.
  if (!SaveProjectFile(*this, fileName)) return;
  measurement_.setState(NothingToSave);
}

void MainWindow::toggleMeasurement() {
  if (measurement_.isRunning())
    stopMeasurement();
  else
    startMeasurement();
}

void MainWindow::startMeasurement() {
  // Start needs a channel-settings dialog that reports its settings as saved (1).
  if (!channelSettings_ || channelSettings_->SettingsSaved() != 1) {
    ShowInfoMessage(InLanguage("Nie utworzono nowego projektu.", "New project not exists."));
    return;
  }
  // The start time is marked and the timer started before the save question and before the old
  // data are cleared.
  MarkStartTime();
  if (acquisitionTimer->interval() > 0) acquisitionTimer->start();
  if (SavedInsteadAfterQuestion()) return;
  measurement_.resetSampleCount();
  for (QLineSeries *series : series_) series->clear();
  // Nothing of the last measurement stays.
  measurementView();
  measurement_.clearData();
  // Not handled by retranslate(), so "STOP" and "Start" appear in both languages.
  EKSStart->setText("STOP");
  // With the Projekt menu disabled, New, Open, Log out and Exit are unreachable from the menu
  // while recording.
  EnableMenu(Projekt, false);
  SetTimePom->setEnabled(false);
  Oprogramie1->setEnabled(true);
  measurement_.setState(MeasurementRunning);
  measurement_.setRunning(true);
}

void MainWindow::stopMeasurement() {
  // The timer stops before running is cleared, so no later tick finds a stopped measurement.
  acquisitionTimer->stop();
  measurement_.setRunning(false);
  EKSStart->setText("Start");
  EnableMenu(Projekt, true);
  Oprogramie1->setEnabled(true);
  SetTimePom->setEnabled(true);
  // The new data now count as unsaved, which leads to the save questions on New, Open, Log out and
  // Exit.
  measurement_.setState(UnsavedMeasurement);
  for (int channel = 1; channel <= 4; ++channel) {
    // Both the panel window and the charts lose their last values.
    panel_->ValueField(channel)->setText(kPanelStopped);
    ValueLabel(channel)->setText(kTenDashes);
  }
}

void MainWindow::logOut() {
  // The question is asked in Polish in both languages.
  if (measurement_.state() == UnsavedMeasurement &&
      AskQuestion("Czy zapisac wyniki przed wylogowaniem?", "Wylogowanie..."))
    saveMeasurement();
  // The result is ignored: the window is visible here, so a cancelled login leaves the program
  // running.
  beginSession();
}

void MainWindow::exitProgram() {
  // Goes through closeEvent(), so the same checks apply as for the window's close button.
  close();
}

void MainWindow::showPanel() {
  if (panel_->isVisible()) {
    panel_->raise();
    panel_->activateWindow();
  } else {
    panel_->show();
  }
}

void MainWindow::showMeasurementTime() {
  MeasurementTimeDialog form(session_.language(), measurement_, this);
  form.exec();
}

void MainWindow::setLanguage(int language) {
  // applyLanguage() runs through the languageChanged connection made in the constructor.
  session_.setLanguage(language);
}

void MainWindow::applyLanguage(int language) {
  UseQtTranslations(language);
  retranslate(language);
  if (channelSettings_) channelSettings_->setLanguage(language);
}

void MainWindow::showAbout() {
  AboutBox about(session_.language(), this);
  about.exec();
}

void MainWindow::updateClock() {
  // panel_ is null after releaseOnClose().
  if (!panel_) return;
  panel_->ST_Data->setText(CurrentDateText());
  panel_->ST_Czas->setText(CurrentTimeText());
}

void MainWindow::runAcquisitionCycle() {
  // No cycle starts while another library call is still under way (opening the unit at a New
  // project while the timer runs on after a Start answered with a save): calls to the library
  // stay one at a time.
  if (tickRunning_ || LibraryCallInFlight()) return;
  // Blocks a second cycle from starting if a timeout arrives while TimerFired() runs a nested
  // event loop.
  tickRunning_ = true;
  acquisitionCycle_->TimerFired();
  tickRunning_ = false;
}

bool MainWindow::mayClose() {
  if (measurement_.state() == MeasurementRunning) {
    ShowInfoMessage(InLanguage("Trwa rejestracja danych!", "Measurement in progress!"));
    return false;
  }
  if (measurement_.state() == UnsavedMeasurement &&
      AskQuestion(InLanguage("Czy zapisac wyniki przed wyjsciem z programu?",
                             "Would you like to save project before finish exit?"),
                  InLanguage("Kończenie pracy programu...", "Finish program..."))) {
    // The close is refused even after saving, so the user has to close again.
    saveMeasurement();
    return false;
  }
  clockTimer->stop();
  return true;
}

void MainWindow::releaseOnClose() {
  // The timer stops before the dialog, the panel and the unit go, so no cycle can reach them.
  acquisitionTimer->stop();
  channelSettings_.reset();
  if (panel_) {
    panel_->hide();
    // deleteLater() defers the deletion to the event loop, and panel_ is nulled so updateClock()
    // and other users see that it is gone.
    panel_->deleteLater();
    panel_ = nullptr;
  }
  unit_.close();
  // From now on every close event is ignored.
  closed_ = true;
}

void MainWindow::closeEvent(QCloseEvent *event) {
  // While a library call is still running the unit cannot be closed under it.
  if (closed_ || LibraryCallInFlight() || !mayClose()) {
    event->ignore();
    return;
  }
  releaseOnClose();
  event->accept();
}
