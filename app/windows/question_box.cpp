/*
 * Asks a Yes/No question through a replaceable handler held in one function-local static. When no
 * handler is set, it falls back to a warning message box owned by the window in front, with Yes as
 * the default.
 */
#include "windows/question_box.h"

#include <QMessageBox>

#include "windows/window_placement.h"

namespace {
std::function<bool(const QString &, const QString &)> &Handler() {
  static std::function<bool(const QString &, const QString &)> handler;
  return handler;
}
}  // namespace

bool AskQuestion(const QString &text, const QString &title) {
  // An empty std::function tests false, so clearing the handler brings the box back.
  if (Handler()) return Handler()(text, title);
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No,
                  WindowInFront());
  box.setObjectName("QuestionBox");
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

void SetQuestionHandler(std::function<bool(const QString &, const QString &)> handler) {
  Handler() = std::move(handler);
}
