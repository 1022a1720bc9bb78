/*
 * Fills the program-wide ShellHooks table with this application's parts: the channel settings
 * window, the acquisition tick, the time and project-info dialogs, and project Save and Open. The
 * shell reaches all of them only through the table.
 */
#include "main/shell_hooks.h"

#include "dialogs/channel_setting.h"
#include "dialogs/form_czas.h"
#include "dialogs/prog_info_form.h"
#include "main/acquisition.h"
#include "main/app_state.h"
#include "main/prog_win.h"
#include "main/project_commands.h"

// A function-local static, so there is a single table for the whole program, made on first use.
ShellHooks &shellHooks() {
  static ShellHooks hooks;
  return hooks;
}

void InstallApplicationHooks() {
  // The hooks are set on a local copy and moved in at the end, so the shared table is replaced in
  // one step.
  ShellHooks hooks;
  hooks.makeChannelSettings = [](QWidget *parent) -> std::unique_ptr<ChannelSettingsWindow> {
    return std::make_unique<TCHannelSetting>(parent);
  };
  hooks.acquisitionTick = [](TProgWin &window) { AcquisitionTick(window); };
  hooks.measurementStarted = [](TProgWin &window) { MeasurementView::Of(window).Clear(); };
  hooks.showTimeSettings = [](TProgWin &window) {
    // The form writes its results through callbacks: the time limit goes to the window, the filter
    // choice into appState. Capturing the window by reference holds because exec() returns before
    // this lambda does.
    TFormCzas form(
        appState().CurrentLanguage, [&window](double seconds) { window.SetTimeLimit(seconds); },
        [](bool filtered) { appState().Filtered = filtered; }, &window);
    form.exec();
  };
  hooks.showProjectInfo = [](TProgWin &window) {
    TProgInfoForm form(&window);
    form.exec();
  };
  hooks.writeProjectFile = [](TProgWin &window, const QString &fileName) {
    return SaveProjectFile(window, fileName);
  };
  hooks.readProjectFile = [](TProgWin &window, const QString &fileName) {
    return OpenProjectFile(window, fileName);
  };
  shellHooks() = std::move(hooks);
}
