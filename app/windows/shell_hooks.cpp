/*
 * Fills the single ShellHooks instance with the application's own dialogs and work. Each hook
 * forwards to a dialog or a function elsewhere, passing the MainWindow it is given.
 */
#include "windows/shell_hooks.h"

#include "measurement/acquisition.h"
#include "measurement/project_commands.h"
#include "session/measurement.h"
#include "session/session.h"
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
  // parent must be the MainWindow, because it is cast without a check to reach its measurement and
  // unit.
  hooks.makeChannelSettings = [](QWidget *parent) -> std::unique_ptr<ChannelSettingsWindow> {
    auto &window = static_cast<MainWindow &>(*parent);
    return std::make_unique<ChannelSettingsDialog>(window.measurement(), window.unit(), parent);
  };
  hooks.acquisitionTick = [](MainWindow &window) { AcquisitionTick(window); };
  hooks.measurementStarted = [](MainWindow &window) {
    MeasurementView::Of(window);
    window.measurement().clearData();
  };
  hooks.showTimeSettings = [](MainWindow &window) {
    MeasurementTimeDialog form(
        window.session().language(), [&window](double seconds) { window.SetTimeLimit(seconds); },
        [&window](bool filtered) { window.measurement().setFiltered(filtered); }, &window);
    form.exec();
  };
  hooks.showProjectInfo = [](MainWindow &window) {
    ProjectInfoDialog form(window.session(), window.unit(), window.measurement(), window.project(),
                           &window);
    form.exec();
  };
  hooks.writeProjectFile = [](MainWindow &window, const QString &fileName) {
    return SaveProjectFile(window, fileName);
  };
  hooks.readProjectFile = [](MainWindow &window, const QString &fileName) {
    return OpenProjectFile(window, fileName);
  };
  // The hooks are built in a local and moved in by one assignment, so every hook is replaced
  // together, including any set earlier, for example by tests.
  shellHooks() = std::move(hooks);
}
