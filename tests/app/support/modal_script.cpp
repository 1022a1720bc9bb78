/*
 * Drives modal windows for the tests. Each ModalScript makes itself the single active script and
 * runs a 5 ms poller that reads QApplication's active modal widget. A window not seen before is
 * matched against the front step's object name: a match runs that step's action in a zero-delay
 * timer, while a mismatch is recorded and the window closed. The hide watcher clears answered_
 * when that window hides, so a dialog shown again counts as new. The static answer factories build
 * actions that press named buttons or fill named fields.
 */
#include "modal_script.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {
constexpr int kPollMs = 5;
constexpr int kStallPolls = 2000;  // 10 s with a window up and nothing to answer it

// The one script whose poller runs; constructing a script stops the one it finds here.
ModalScript *active = nullptr;

// Forgets the answered window when it hides, so the same dialog shown again is answered again.
class HideWatcher : public QObject {
 public:
  explicit HideWatcher(std::function<void(QObject *)> onHide) : onHide_(std::move(onHide)) {}
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Hide) onHide_(watched);
    return false;
  }

 private:
  std::function<void(QObject *)> onHide_;
};
}  // namespace

QString MessageText(QWidget *messageForm) {
  auto *label = messageForm->findChild<QLabel *>("Mess_L");
  return label ? label->text() : QString();
}

ModalScript::ModalScript() {
  if (active) active->Stop();
  active = this;
  hideWatcher_ = std::make_unique<HideWatcher>([this](QObject *hidden) {
    if (answered_ == hidden) answered_ = nullptr;
  });
  poller_.setInterval(kPollMs);
  QObject::connect(&poller_, &QTimer::timeout, [this] { Poll(); });
  poller_.start();
}

ModalScript::~ModalScript() {
  Stop();
  // The filter is detached from the last answered window before hideWatcher_ is destroyed along
  // with the script.
  if (answered_) answered_->removeEventFilter(hideWatcher_.get());
}

void ModalScript::Stop() {
  poller_.stop();
  if (active == this) active = nullptr;
}

ModalScript &ModalScript::Expect(const QString &objectName, Action action) {
  steps_.push_back({objectName, std::move(action)});
  return *this;
}

void ModalScript::CloseWindow(QWidget *window) {
  if (auto *dialog = qobject_cast<QDialog *>(window))
    dialog->done(QDialog::Rejected);
  else
    window->close();
}

void ModalScript::Poll() {
  QWidget *front = QApplication::activeModalWidget();
  if (!front || front == answered_) {
    // idlePolls_ counts consecutive polls with an already answered window still in front; a poll
    // with no modal window resets it. Example: an answered window still up after 2001 polls, about
    // 10 s, is recorded and closed.
    idlePolls_ = front ? idlePolls_ + 1 : 0;
    if (front && idlePolls_ > kStallPolls) {
      problems_ << "window stayed open after its answer: " + front->objectName();
      CloseWindow(front);
      idlePolls_ = 0;
    }
    return;
  }
  // The splash closes by itself.
  if (front->objectName() == "LogoForm") return;
  idlePolls_ = 0;
  // The filter moves to the new window, so only the latest answered window is watched.
  if (answered_) answered_->removeEventFilter(hideWatcher_.get());
  answered_ = front;
  front->installEventFilter(hideWatcher_.get());
  if (steps_.empty() || steps_.front().objectName != front->objectName()) {
    problems_ << "unexpected window: " + front->objectName() +
                     (front->objectName() == "MessageForm" ? " \"" + MessageText(front) + "\""
                                                           : QString());
    // Closing runs in a later event bound to `front`, so it is dropped if the window is destroyed
    // first.
    QTimer::singleShot(0, front, [front] { CloseWindow(front); });
    return;
  }
  // The step is consumed before its action runs, so Pending() drops even when the action then
  // fails.
  Action action = std::move(steps_.front().action);
  steps_.pop_front();
  // The QPointer skips the action if the window is destroyed before the zero-delay event fires.
  QPointer<QWidget> target = front;
  // In an event of its own: the action may open another modal window.
  QTimer::singleShot(0, front, [action, target] {
    if (target) action(target);
  });
}

ModalScript::Action ModalScript::Message() {
  return [this](QWidget *w) {
    // The text is recorded before OK is pressed, while the label still holds it.
    messages << MessageText(w);
    w->findChild<QPushButton *>("OK_B")->click();
  };
}

ModalScript::Action ModalScript::Question(bool yes) {
  return [this, yes](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    // Stored as "title|text" so a test can compare both in one string.
    questions << box->windowTitle() + "|" + box->text();
    box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
  };
}

ModalScript::Action ModalScript::Login(const QString &login, const QString &password) {
  return [login, password](QWidget *w) {
    w->findChild<QLineEdit *>("E_Login")->setText(login);
    w->findChild<QLineEdit *>("E_Password")->setText(password);
    w->findChild<QPushButton *>("B_ZatwierdzLogin")->click();
  };
}

ModalScript::Action ModalScript::Cancel() {
  return [](QWidget *w) {
    // Login forms close with their own cancel button; any other window is treated as a QDialog and
    // rejected.
    if (auto *cancel = w->findChild<QPushButton *>("B_AnulujLogin"))
      cancel->click();
    else
      qobject_cast<QDialog *>(w)->reject();
  };
}

ModalScript::Action ModalScript::ChooseFile(const QString &path) {
  return [path](QWidget *w) {
    auto *dialog = qobject_cast<QFileDialog *>(w);
    // As a user: go to the folder, type the name, press the accept button.
    const QFileInfo file(path);
    // The folder and the bare file name are set separately, unlike TypeFileName, which types the
    // full path into the name field.
    dialog->setDirectory(file.absolutePath());
    dialog->findChild<QLineEdit *>("fileNameEdit")->setText(file.fileName());
    QMetaObject::invokeMethod(dialog, "accept");
  };
}
