#include "measurement/project_commands.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>

#include "measure/project_file.h"
#include "measurement/acquisition.h"
#include "measurement/clock_text.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/main_window.h"
#include "windows/message_window.h"

bool SaveProjectFile(MainWindow &window, const QString &fileName) {
  const Measurement &measurement = window.measurement();
  ProjectHeader header;
  header.DateText = CurrentDateText();
  header.TimeText = CurrentTimeText();
  header.UserName = window.session().loginInfo().UserName;
  header.DeviceVariant = window.unit().deviceVariant();
  header.DeviceSerial = window.unit().deviceSerial();
  header.SampleCount = measurement.sampleCount();
  const ProjectWriteResult result =
      WriteProjectFile(fileName, header, measurement.channelModes(), measurement.data());
  if (!result.ok) ShowInfoMessage(ProjectNotSavedMessage + result.error);
  return result.ok;
}

namespace {
// Reads the file on a thread of its own while the window goes on answering. A read that lasts
// shows a window-modal progress window whose Cancel stops it; until that window shows, user input
// waits, so no command can start under the read.
ProjectReadStatus ReadProjectInBackground(QWidget *parent, bool english, const QString &fileName,
                                          ProjectFileContents &out) {
  ProjectReadProgress progress;
  std::atomic<bool> done{false};
  ProjectReadStatus status = ProjectReadStatus::CannotOpen;
  std::thread reader([&] {
    status = ReadProjectFile(fileName, out, &progress);
    done.store(true);
  });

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

bool OpenProjectFile(MainWindow &window, const QString &fileName) {
  ProjectFileContents contents;
  const ProjectReadStatus status =
      ReadProjectInBackground(&window, window.session().english(), fileName, contents);
  // A file that cannot be opened, or a read the user cancelled, leaves the project as it was.
  if (status == ProjectReadStatus::CannotOpen || status == ProjectReadStatus::Cancelled)
    return false;
  Measurement &measurement = window.measurement();
  Project &project = window.project();
  window.measurementView();  // the charts follow the points from here on
  project.setFileName(ProjectFileNameOf(fileName));
  if (status == ProjectReadStatus::InvalidFormat) {
    measurement.replaceData(MeasurementData{});
    ShowInfoMessage(InvalidProjectFormatMessage);
    return false;
  }
  // The file's date and user are shown as the session's, its unit texts as the unit's.
  LoginRecord login = window.session().loginInfo();
  login.ProjectDate = contents.ProjectDate;
  login.UserName = contents.UserName;
  window.session().setLoginInfo(login);
  project.setStartTimeText(contents.StartTimeText);
  window.unit().setInfo(3, contents.VariantText);
  window.unit().setInfo(4, contents.SerialText);
  for (int i = 0; i < 4; ++i) {
    measurement.channelModes()[i].description = contents.Descriptions[i];
    measurement.channelModes()[i].unit = contents.Units[i];
  }
  project.setLoadedSampleCount(contents.LoadedSampleCount);
  measurement.replaceData(std::move(contents.Points));
  return true;
}
