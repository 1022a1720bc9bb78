#include "dialogs/message_form.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "dialogs/window_placement.h"

TMessageForm::TMessageForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("MessageForm");
  setWindowTitle("Info");
  setFixedSize(548, 111);
  QFont f = font();
  f.setPixelSize(16);
  setFont(f);

  Mess_L = new QLabel(this);
  Mess_L->setObjectName("Mess_L");
  Mess_L->setGeometry(9, 12, 529, 41);
  Mess_L->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Mess_L->setWordWrap(true);

  OK_B = new QPushButton("OK", this);
  OK_B->setObjectName("OK_B");
  OK_B->setGeometry(234, 66, 80, 30);
  OK_B->setDefault(true);
  connect(OK_B, &QPushButton::clicked, this, &QDialog::accept);
}

void TMessageForm::SetText(const QString &text) {
  Mess_L->setText(text);
}

void ShowInfoMessage(const QString &text) {
  // Owned by the window in front, so the message stays above it; centred on the main window.
  TMessageForm form(WindowInFront());
  form.SetText(text);
  CentreOn(form, MainWindowOrNull());
  form.exec();
}

TMessageForm *OpenInfoMessage(const QString &text) {
  // Owned by the main window rather than the window in front, which may be another of these
  // and would take this one with it when it goes.
  auto *form = new TMessageForm(MainWindowOrNull());
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->setModal(true);
  form->SetText(text);
  CentreOn(*form, MainWindowOrNull());
  form->show();
  return form;
}
