// The application's one way of telling the user something that needs only an OK.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// Modal box with one text and an OK button (object name "MessageForm", caption "Info").
// It has no title-bar buttons; OK (or Escape) closes it with the result OK. A text longer than
// two lines is cut at the bottom: the box never grows or scrolls.
class TMessageForm : public QDialog {
  Q_OBJECT
 public:
  explicit TMessageForm(QWidget *parent = nullptr);
  void SetText(const QString &text);

  QLabel *Mess_L;
  QPushButton *OK_B;

 protected:
  void reject() override { accept(); }
};

// Shows `text` in a new message window, modally, and returns when the user has pressed OK.
// Timers keep running while it is open (it runs a nested event loop).
void ShowInfoMessage(const QString &text);

// The same window for what timers have to say: shown modally to the user, but the call returns
// at once, with no event loop of its own; the window deletes itself when OK is pressed.
TMessageForm *OpenInfoMessage(const QString &text);
