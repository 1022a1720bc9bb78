// Where the small windows go: owned by the window in front, centred on the main window or screen.
#pragma once

class QWidget;

// The modal window in front, else the active window, else the visible main window (or null).
QWidget *WindowInFront();
// The main window ("ProgWin") when it is visible, else null.
QWidget *MainWindowOrNull();
// Moves `window` to the centre of `over`, or of the primary screen when `over` is null.
void CentreOn(QWidget &window, const QWidget *over);
