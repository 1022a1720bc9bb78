#include "main/project_commands.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>

#include "dialogs/message_form.h"
#include "main/acquisition.h"
#include "main/app_state.h"
#include "main/clock_text.h"
#include "main/prog_win.h"
#include "measure/project_file.h"

bool SaveProjectFile(TProgWin &window, const QString &fileName) {
  const AppState &s = appState();
  ProjectHeader header;
  header.DateText = CurrentDateText();
  header.TimeText = CurrentTimeText();
  header.UserName = s.LoginInfo.UserName;
  header.DeviceVariant = s.DeviceVariant;
  header.DeviceSerial = s.DeviceSerial;
  header.SampleCount = s.SampleCount;
  const ProjectWriteResult result =
      WriteProjectFile(fileName, header, s.ChannelModes, MeasurementView::Of(window).data());
  if (!result.ok) ShowInfoMessage(ProjectNotSavedMessage + result.error);
  return result.ok;
}

namespace {
// Reads the file on a thread of its own while the window goes on answering. A read that lasts
// shows a window-modal progress window whose Cancel stops it; until that window shows, user input
// waits, so no command can start under the read.
ProjectReadStatus ReadProjectInBackground(QWidget *parent, const QString &fileName,
                                          ProjectFileContents &out) {
  ProjectReadProgress progress;
  std::atomic<bool> done{false};
  ProjectReadStatus status = ProjectReadStatus::CannotOpen;
  std::thread reader([&] {
    status = ReadProjectFile(fileName, out, &progress);
    done.store(true);
  });

  const bool english = appState().CurrentLanguage == LanguageEnglish;
  QProgressDialog dialog(english ? "Opening the project..." : "Wczytywanie projektu...",
                         english ? "Cancel" : "Anuluj", 0, 1000, parent);
  dialog.setObjectName("OpenProgress");
  dialog.setWindowTitle(english ? "Open" : QString::fromUtf8("Otwórz"));
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setMinimumDuration(OpenProgressDelayMs);
  QObject::connect(&dialog, &QProgressDialog::canceled, [&progress] { progress.cancel = true; });
  QTimer wake;  // brings the loop below round to look at the reader
  wake.start(20);
  while (!done.load()) {
    const auto total = progress.totalBytes.load();
    if (total > 0 && !progress.cancel.load())
      dialog.setValue(static_cast<int>(999.0 * static_cast<double>(progress.bytesRead.load()) /
                                       static_cast<double>(total)));
    QCoreApplication::processEvents(
        QEventLoop::WaitForMoreEvents |
        (dialog.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents));
  }
  reader.join();
  return status;
}
}  // namespace

bool OpenProjectFile(TProgWin &window, const QString &fileName) {
  ProjectFileContents contents;
  const ProjectReadStatus status = ReadProjectInBackground(&window, fileName, contents);
  // A file that cannot be opened, or a read the user cancelled, leaves the project as it was.
  if (status == ProjectReadStatus::CannotOpen || status == ProjectReadStatus::Cancelled)
    return false;
  AppState &s = appState();
  MeasurementView &view = MeasurementView::Of(window);
  s.ProjectFileName = ProjectFileNameOf(fileName);
  if (status == ProjectReadStatus::InvalidFormat) {
    view.Replace(MeasurementData{});
    ShowInfoMessage(InvalidProjectFormatMessage);
    return false;
  }
  s.LoginInfo.ProjectDate = contents.ProjectDate;
  s.StartTimeText = contents.StartTimeText;
  s.LoginInfo.UserName = contents.UserName;
  s.UnitInfo[3] = contents.VariantText;
  s.UnitInfo[4] = contents.SerialText;
  for (int i = 0; i < 4; ++i) {
    s.ChannelModes[i].description = contents.Descriptions[i];
    s.ChannelModes[i].unit = contents.Units[i];
  }
  s.LoadedSampleCount = contents.LoadedSampleCount;
  view.Replace(std::move(contents.Points));
  return true;
}
