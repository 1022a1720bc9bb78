#include "session/quit_request.h"

#include <QApplication>
#include <QDialog>

#include "session/app_state.h"

void RequestQuit() {
  appState().QuitRequested = true;
  for (QWidget *window : QApplication::topLevelWidgets()) {
    auto *dialog = qobject_cast<QDialog *>(window);
    if (dialog && dialog->isVisible()) dialog->done(QDialog::Rejected);
  }
  QApplication::quit();
}

bool QuitRequested() {
  return appState().QuitRequested;
}
