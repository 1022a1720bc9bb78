#include "main/project_commands.h"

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

bool OpenProjectFile(TProgWin &window, const QString &fileName) {
  ProjectFileContents contents;
  const ProjectReadStatus status = ReadProjectFile(fileName, contents);
  if (status == ProjectReadStatus::CannotOpen) return false;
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
