/*
 * Finds the window a small window should belong to, and centres windows on another window or on
 * the primary screen.
 */
#include "windows/window_placement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

QWidget *MainWindowOrNull() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == "ProgWin" && w->isVisible()) return w;
  return nullptr;
}

QWidget *WindowInFront() {
  if (QWidget *modal = QApplication::activeModalWidget()) return modal;
  if (QWidget *active = QApplication::activeWindow()) return active;
  return MainWindowOrNull();
}

void CentreOn(QWidget &window, const QWidget *over) {
  QRect area;
  if (over)
    area = over->frameGeometry();
  else if (QScreen *screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  else
    return;
  QRect frame = window.frameGeometry();
  // A window not yet shown may report an empty frame, so its own size is used instead. For
  // example, a 293 x 242 window centred on a 1920 x 1040 area at 0,0 gets its top-left at 813,
  // 399.
  if (frame.size().isEmpty()) frame.setSize(window.size());
  frame.moveCenter(area.center());
  window.move(frame.topLeft());
}
