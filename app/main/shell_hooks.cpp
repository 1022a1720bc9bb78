#include "main/shell_hooks.h"

ShellHooks &shellHooks() {
  static ShellHooks hooks;
  return hooks;
}

void InstallApplicationHooks() {
  // The channel settings, time settings and project information windows, the acquisition tick
  // and the project file register themselves here as they are added.
  shellHooks() = ShellHooks{};
}
