// Drives the modal windows of the application the way a user would: a script of expected
// windows (by object name), each answered by an action. A poller looks at the window in front
// every few milliseconds; actions run in an event of their own, so a window they open in turn
// can be answered by the next step. A window that nobody expects, or a script that stalls, is
// closed and recorded as a failure, so a test never hangs on a modal loop. Only the newest
// script answers: making one stops the one before.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

class QWidget;

class ModalScript {
 public:
  using Action = std::function<void(QWidget *window)>;

  ModalScript();
  ~ModalScript();

  // Appends a step: the next modal window must carry `objectName`; `action` answers it.
  ModalScript &Expect(const QString &objectName, Action action);

  // Stops answering (a finished script must not take the windows of the next one).
  void Stop();

  // Steps not yet taken and problems seen (unexpected windows, time-outs).
  int Pending() const { return static_cast<int>(steps_.size()); }
  const QStringList &Problems() const { return problems_; }
  // Texts of every message window seen (answered by steps made with Message()), and the title
  // and text of every question ("title|text", answered by steps made with Question()).
  QStringList messages;
  QStringList questions;

  // Answers: press OK on a message window (recording its text), press Yes or No on a question,
  // log in with a name and password, choose a file in a file dialog or cancel it.
  Action Message();
  Action Question(bool yes);
  static Action Login(const QString &login, const QString &password);
  static Action Cancel();
  static Action ChooseFile(const QString &path);

 private:
  struct Step {
    QString objectName;
    Action action;
  };
  void Poll();
  static void CloseWindow(QWidget *window);

  std::deque<Step> steps_;
  QStringList problems_;
  QTimer poller_;
  QPointer<QWidget> answered_;  // answered and still shown: not answered again
  std::unique_ptr<QObject> hideWatcher_;
  int idlePolls_ = 0;
};

// The message window's text and OK button, and its closing, for tests that look at one directly.
QString MessageText(QWidget *messageForm);
