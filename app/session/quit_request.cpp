/*
 * Ends the program from any state by rejecting each visible dialog, then quitting the event loop.
 */
#include "session/quit_request.h"

#include <QApplication>
#include <QDialog>

#include "session/session.h"

void RequestQuit(Session &session) {
  session.setQuitRequested();
  for (QWidget *window : QApplication::topLevelWidgets()) {
    auto *dialog = qobject_cast<QDialog *>(window);
    if (dialog && dialog->isVisible()) dialog->done(QDialog::Rejected);
  }
  QApplication::quit();
}
