/*
 * Builds a fixed-size frameless login form, checks the typed login and password against the
 * Accounts() list, and on a match stores the login in the session and ends the dialog with
 * Accepted. Key presses in the password field go first to an event filter: Return or Enter
 * confirms, Escape cancels, and a key equal to an account's quickKey fills both fields and
 * confirms. cancel() ends with Rejected and, for a start-up form, closes the unit and sets the
 * flag the caller reads after exec() returns. The overridden keyPressEvent and the empty reject()
 * leave confirm() and cancel() as the only ways to close the form.
 */
#include "windows/login_dialog.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "session/accounts.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/artwork.h"
#include "windows/message_window.h"
#include "windows/window_placement.h"

namespace {
// The label is parented to the form, so Qt deletes it with the form; the font is set in pixels so
// its size does not follow the screen's DPI.
QLabel *BigLabel(QWidget *parent, const char *name, const QString &text, QRect geometry) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
  QFont f = label->font();
  f.setPixelSize(24);
  label->setFont(f);
  return label;
}

QLineEdit *Field(QWidget *parent, const char *name, QRect geometry) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(geometry);
  QFont f = edit->font();
  f.setPixelSize(16);
  edit->setFont(f);
  return edit;
}
}  // namespace

LoginDialog::LoginDialog(Session &session, UnitConnection &unit, bool exitOnCancel, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      session_(session),
      unit_(unit),
      exitOnCancel_(exitOnCancel) {
  setObjectName("PasswordForm");
  setWindowTitle(QString::fromUtf8("Panel Logowania"));
  setWindowIcon(ProgramIcon());
  setFixedSize(295, 273);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(128, 128, 128));
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);

  // Without a title bar the form draws its own raised edge.
  auto *edge = new QFrame(this);
  // rect() is already 295 x 273 here because setFixedSize ran first; called earlier, the edge
  // frame would get the dialog's default size.
  edge->setGeometry(rect());
  edge->setFrameShape(QFrame::Panel);
  edge->setFrameShadow(QFrame::Raised);
  edge->setLineWidth(2);

  auto *badge = new QLabel(this);
  badge->setGeometry(231, 16, 48, 48);
  badge->setPixmap(ProgramPicture(48));

  L_Login = BigLabel(this, "L_Login", "Login:", QRect(24, 22, 200, 32));
  E_Login = Field(this, "E_Login", QRect(24, 60, 247, 30));
  L_Password = BigLabel(this, "L_Password", QString::fromUtf8("Hasło:"), QRect(24, 104, 200, 32));
  E_Password = Field(this, "E_Password", QRect(24, 142, 247, 30));
  // Routes the password field's key presses through eventFilter before the line edit sees them.
  E_Password->installEventFilter(this);

  B_ZatwierdzLogin = new QPushButton(QString::fromUtf8("Zatwierdź"), this);
  B_ZatwierdzLogin->setObjectName("B_ZatwierdzLogin");
  B_ZatwierdzLogin->setGeometry(24, 204, 115, 36);
  B_AnulujLogin = new QPushButton("Anuluj", this);
  B_AnulujLogin->setObjectName("B_AnulujLogin");
  B_AnulujLogin->setGeometry(156, 204, 115, 36);
  for (QPushButton *b : {B_ZatwierdzLogin, B_AnulujLogin}) {
    // With auto-default off, Return never presses a button through QDialog's default-button
    // handling, so Enter acts only through the password-field filter.
    b->setAutoDefault(false);
    QFont f = b->font();
    f.setPixelSize(15);
    b->setFont(f);
  }
  setTabOrder(E_Login, E_Password);
  setTabOrder(E_Password, B_ZatwierdzLogin);
  setTabOrder(B_ZatwierdzLogin, B_AnulujLogin);

  ZatwierdzAction = new QAction(this);
  ZatwierdzAction->setObjectName("ZatwierdzAction");
  connect(ZatwierdzAction, &QAction::triggered, this, &LoginDialog::confirm);
  // The button and any other trigger of ZatwierdzAction reach confirm() through the same action.
  connect(B_ZatwierdzLogin, &QPushButton::clicked, ZatwierdzAction, &QAction::trigger);
  connect(B_AnulujLogin, &QPushButton::clicked, this, &LoginDialog::cancel);

  E_Login->setFocus();
  CentreOn(*this, nullptr);
}

void LoginDialog::ClearFields() {
  E_Password->clear();
  E_Login->clear();
}

void LoginDialog::confirm() {
  const QString login = E_Login->text();
  const QString password = E_Password->text();
  // An empty field only shows a message and keeps both texts, unlike an unknown user or a wrong
  // password, which clear the fields.
  if (login.isEmpty()) {
    ShowInfoMessage("Podaj login!");
    return;
  }
  if (password.isEmpty()) {
    ShowInfoMessage(QString::fromUtf8("Podaj hasło!"));
    return;
  }
  const Account *found = nullptr;
  // The first account whose login matches wins, and the match is case-sensitive; a later account
  // with the same login is never reached.
  for (const Account &account : Accounts()) {
    if (login == QString::fromUtf8(account.login)) {
      found = &account;
      break;
    }
  }
  if (!found) {
    ShowInfoMessage(QString::fromUtf8("Nie ma takiego użytkownika!"));
    ClearFields();
    return;
  }
  if (password != QString::fromUtf8(found->password)) {
    ShowInfoMessage(QString::fromUtf8("Podane hasło jest niepoprawne!"));
    ClearFields();
    return;
  }
  // Reached only after both checks pass, so the session's login user is never set to an unchecked
  // name.
  session_.setLoginUser(login);
  done(QDialog::Accepted);
}

void LoginDialog::cancel() {
  // done() only asks the local event loop to end, so the unit is closed and the flag is set before
  // exec() returns to the caller.
  done(QDialog::Rejected);
  if (exitOnCancel_) {
    // The start-up login: nothing may stay open when the program ends.
    unit_.close();
    exitRequested_ = true;
  }
}

void LoginDialog::QuickLogin(int accountIndex) {
  // at() throws on a bad index; the only caller passes indexes from its own loop over Accounts().
  const Account &account = Accounts().at(static_cast<size_t>(accountIndex));
  E_Login->setText(QString::fromUtf8(account.login));
  E_Password->setText(QString::fromUtf8(account.password));
  confirm();
}

void LoginDialog::passwordKeyPressed(QKeyEvent *event, bool &handled) {
  // Starts as handled so every early return below reports the key as consumed.
  handled = true;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      confirm();
      return;
    case Qt::Key_Escape:
      cancel();
      return;
    default:
      break;
  }
  // Either Alt key is Alt here, the right one too where the layout makes it AltGr.
  const int key = event->key() == Qt::Key_AltGr ? Qt::Key_Alt : event->key();
  for (size_t i = 0; i < Accounts().size(); ++i) {
    // A quickKey of 0 never matches. With quickKey set to Qt::Key_Alt, the left Alt and the right
    // AltGr both log that account in.
    if (Accounts()[i].quickKey != 0 && key == Accounts()[i].quickKey) {
      QuickLogin(static_cast<int>(i));
      return;
    }
  }
  // No quick key matched: the line edit receives the key as usual.
  handled = false;
}

bool LoginDialog::eventFilter(QObject *watched, QEvent *event) {
  // Only key presses on the password field are filtered; returning true keeps the key from
  // reaching the QLineEdit.
  if (watched == E_Password && event->type() == QEvent::KeyPress) {
    bool handled = false;
    passwordKeyPressed(static_cast<QKeyEvent *>(event), handled);
    return handled;
  }
  return QDialog::eventFilter(watched, event);
}

void LoginDialog::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter) {
    // Accepting the key stops it here; QDialog::keyPressEvent would otherwise handle Escape or
    // click a default button on Enter.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
