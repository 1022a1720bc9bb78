#include "windows/shell_hooks.h"

#include "measurement/acquisition.h"
#include "measurement/project_commands.h"
#include "session/app_state.h"
#include "windows/channel_settings_dialog.h"
#include "windows/main_window.h"
#include "windows/measurement_time_dialog.h"
#include "windows/project_info_dialog.h"

ShellHooks &shellHooks() {
  static ShellHooks hooks;
  return hooks;
}

void InstallApplicationHooks() {
  ShellHooks hooks;
  hooks.makeChannelSettings = [](QWidget *parent) -> std::unique_ptr<ChannelSettingsWindow> {
    return std::make_unique<ChannelSettingsDialog>(parent);
  };
  hooks.acquisitionTick = [](MainWindow &window) { AcquisitionTick(window); };
  hooks.measurementStarted = [](MainWindow &window) { MeasurementView::Of(window).Clear(); };
  hooks.showTimeSettings = [](MainWindow &window) {
    MeasurementTimeDialog form(
        appState().CurrentLanguage, [&window](double seconds) { window.SetTimeLimit(seconds); },
        [](bool filtered) { appState().Filtered = filtered; }, &window);
    form.exec();
  };
  hooks.showProjectInfo = [](MainWindow &window) {
    ProjectInfoDialog form(&window);
    form.exec();
  };
  hooks.writeProjectFile = [](MainWindow &window, const QString &fileName) {
    return SaveProjectFile(window, fileName);
  };
  hooks.readProjectFile = [](MainWindow &window, const QString &fileName) {
    return OpenProjectFile(window, fileName);
  };
  shellHooks() = std::move(hooks);
}
