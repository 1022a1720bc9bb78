// The login dialog (the design's "PasswordForm" form).
#pragma once

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class Session;
class UnitConnection;

// Borderless login form checked against the built-in accounts (accounts.h). Texts are Polish in
// both languages. A new form is made for every login, so both fields start empty. A good login
// becomes the session's login user.
class LoginDialog : public QDialog {
  Q_OBJECT
 public:
  // exitOnCancel: cancelling ends the program (the start-up login, before the main window shows).
  // exitOnCancel also gives the unit back: nothing may stay open when the program ends.
  LoginDialog(Session &session, UnitConnection &unit, bool exitOnCancel, QWidget *parent = nullptr);

  bool ExitOnCancel() const { return exitOnCancel_; }
  // True after a cancel of a form with ExitOnCancel: the caller ends the program.
  bool ExitRequested() const { return exitRequested_; }

  void confirm();
  void cancel();

  QLabel *L_Login;
  QLineEdit *E_Login;
  QLabel *L_Password;
  QLineEdit *E_Password;
  QPushButton *B_ZatwierdzLogin;
  QPushButton *B_AnulujLogin;
  QAction *ZatwierdzAction;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Enter and Escape mean something only in the password field.
  void keyPressEvent(QKeyEvent *event) override;
  void reject() override {}

 private:
  void passwordKeyPressed(QKeyEvent *event, bool &handled);
  void QuickLogin(int accountIndex);
  void ClearFields();

  Session &session_;
  UnitConnection &unit_;
  bool exitOnCancel_;
  bool exitRequested_ = false;
};
