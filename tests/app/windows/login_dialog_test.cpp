// The login form: validation messages and what they leave in the fields, the accounts, the
// keys of the password field and cancelling.
#include "windows/login_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "modal_script.h"
#include "session/accounts.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"

namespace {
// Looks up a line edit anywhere under the form by object name. Callers use the result without a
// null check, so each name passed here must match a field's object name exactly.
QLineEdit *Field(QWidget *form, const char *name) {
  return form->findChild<QLineEdit *>(name);
}

// Fills the form and presses the confirm button.
ModalScript::Action Submit(const QString &login, const QString &password) {
  return ModalScript::Login(login, password);
}

// One Session and one UnitConnection per test. Every dialog built inside a test's loop shares
// them, so the login user written by one iteration is still there in the next.
class LoginTest : public ::testing::Test {
 protected:
  Session session_;
  UnitConnection connection_;
};
}  // namespace

// Each case runs a fresh dialog through three script steps: submit, acknowledge the MessageForm,
// then read both fields from the PasswordForm that is active again and cancel it. Empty fields
// keep what was typed. An unknown login or a wrong password empties both.
TEST_F(LoginTest, EachFailureShowsItsMessageAndClearsTheFieldsOnlyForUnknownNamesAndPasswords) {
  // message is the one text the MessageForm must show. cleared says whether both fields must be
  // empty afterwards rather than still holding the submitted pair.
  struct Case {
    const char *login;
    const char *password;
    const char *message;
    bool cleared;
  };
  // The second row has a password but still gets the login message, so an empty login is reported
  // before the password is looked at. "Laborant" fails although "laborant" exists. A password
  // valid for another account is refused. The password with a trailing space is refused, so input
  // is not trimmed.
  const Case cases[] = {
      {"", "", "Podaj login!", false},
      {"", "morwinek", "Podaj login!", false},
      {"laborant", "", "Podaj hasło!", false},
      {"nikt", "morwinek", "Nie ma takiego użytkownika!", true},
      {"Laborant", "morwinek", "Nie ma takiego użytkownika!", true},    // case matters
      {"laborant", "BORSUKA", "Podane hasło jest niepoprawne!", true},  // account 2's password
      {"k_test", "borsuka", "Podane hasło jest niepoprawne!", true},
      {"gosc1", "kasztanek ", "Podane hasło jest niepoprawne!", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.login) + " / " + c.password);
    // With exitOnCancel false, the cancel click at the end must not request an exit, which the
    // last check of the loop confirms.
    LoginDialog form(session_, connection_, /*exitOnCancel=*/false);
    ModalScript script;
    QString loginAfter, passwordAfter;
    // Steps are matched in order against the object name of each modal window as it becomes
    // active. After the message is dismissed the script expects the same PasswordForm again, still
    // running.
    script.Expect("PasswordForm",
                  Submit(QString::fromUtf8(c.login), QString::fromUtf8(c.password)));
    script.Expect("MessageForm", script.Message());
    // The fields are read while the form is still running, so the values are what the user sees
    // after dismissing the message. The click on B_AnulujLogin then ends exec.
    script.Expect("PasswordForm", [&](QWidget *w) {
      loginAfter = Field(w, "E_Login")->text();
      passwordAfter = Field(w, "E_Password")->text();
      w->findChild<QPushButton *>("B_AnulujLogin")->click();
    });
    // A failed attempt never accepts the dialog, so the cancel click is the only way out and exec
    // returns Rejected.
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    // Zero pending steps proves all three expected windows actually appeared.
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_TRUE(script.Problems().isEmpty()) << script.Problems().join("; ").toStdString();
    EXPECT_EQ(script.messages, QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(loginAfter, c.cleared ? QString() : QString::fromUtf8(c.login));
    EXPECT_EQ(passwordAfter, c.cleared ? QString() : QString::fromUtf8(c.password));
    EXPECT_TRUE(session_.loginUser().isEmpty());
    EXPECT_FALSE(form.ExitRequested());
  }
}

TEST_F(LoginTest, EveryAccountLogsInWithItsOwnPasswordOnly) {
  const char *expected[][2] = {{"laborant", "morwinek"},
                               {"k_test", "BORSUKA"},
                               {"badacz_a", "LAWINA"},
                               {"pracownik_nr4", "PERYDOT"},
                               {"gosc1", "kasztanek"}};
  // The size is asserted first so the indexed loop cannot read past the table.
  ASSERT_EQ(Accounts().size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(Accounts()[i].login, expected[i][0]);
    EXPECT_STREQ(Accounts()[i].password, expected[i][1]);
    LoginDialog form(session_, connection_, false);
    ModalScript script;
    script.Expect("PasswordForm", Submit(expected[i][0], expected[i][1]));
    // A correct pair needs one script step: the dialog accepts straight away, with no message box.
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(script.Problems().isEmpty()) << script.Problems().join("; ").toStdString();
    EXPECT_EQ(session_.loginUser(), expected[i][0]);
  }
}

// A single key pressed in the empty password field logs in as a fixed account and writes that
// login into E_Login. Alt and AltGr lead to the same account.
TEST_F(LoginTest, QuickLoginKeysInThePasswordField) {
  struct Case {
    Qt::Key key;
    const char *login;
  };
  const Case cases[] = {{Qt::Key_Delete, "k_test"},
                        {Qt::Key_Space, "badacz_a"},
                        {Qt::Key_Alt, "pracownik_nr4"},
                        {Qt::Key_AltGr, "pracownik_nr4"},
                        {Qt::Key_Shift, "gosc1"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.login);
    // The fixture's session keeps the previous case's user, which would otherwise satisfy the
    // loginUser check by itself.
    session_.setLoginUser(QString());
    LoginDialog form(session_, connection_, false);
    ModalScript script;
    script.Expect("PasswordForm", [&](QWidget *w) {
      // A key-down as the system delivers it (AltGr has no text QTest could type).
      QKeyEvent down(QEvent::KeyPress, c.key, Qt::NoModifier);
      // sendEvent delivers the press synchronously to E_Password, with no focus change and no
      // release event.
      QApplication::sendEvent(Field(w, "E_Password"), &down);
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(script.Problems().isEmpty()) << script.Problems().join("; ").toStdString();
    EXPECT_EQ(session_.loginUser(), c.login);
    // E_Login is a public member, so it can still be read after exec has returned.
    EXPECT_EQ(form.E_Login->text(), c.login);
  }
}

TEST_F(LoginTest, EnterConfirmsAndOtherKeysTypeInThePasswordField) {
  LoginDialog form(session_, connection_, false);
  EXPECT_EQ(form.E_Password->echoMode(), QLineEdit::Normal);  // typed characters are shown
  ModalScript script;
  script.Expect("PasswordForm", [](QWidget *w) {
    Field(w, "E_Login")->setText("laborant");
    // The typed text arriving intact shows that ordinary letters are plain input, not quick-login
    // keys like those in the previous test.
    QTest::keyClicks(Field(w, "E_Password"), "morwinek");
    EXPECT_EQ(Field(w, "E_Password")->text(), "morwinek");
    // Return in the password field submits the current pair, as the confirm button does.
    QTest::keyClick(Field(w, "E_Password"), Qt::Key_Return);
  });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_TRUE(script.Problems().isEmpty()) << script.Problems().join("; ").toStdString();
  EXPECT_EQ(session_.loginUser(), "laborant");
}

// exitOnCancel is true here, yet Escape typed into E_Login must not cancel, Return must not submit
// and Delete must not fill in an account.
TEST_F(LoginTest, TheLoginFieldHasNoSpecialKeys) {
  LoginDialog form(session_, connection_, true);
  ModalScript script;
  script.Expect("PasswordForm", [](QWidget *w) {
    QLineEdit *login = Field(w, "E_Login");
    login->setFocus();
    QTest::keyClick(login, Qt::Key_Escape);
    QTest::keyClick(login, Qt::Key_Return);
    QTest::keyClick(login, Qt::Key_Delete);
    QTest::keyClicks(login, "ab c");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(login->text(), "ab c");
    // Keys pressed in the login field leave the password field untouched.
    EXPECT_TRUE(Field(w, "E_Password")->text().isEmpty());
    w->findChild<QPushButton *>("B_AnulujLogin")->click();
  });
  form.exec();
  EXPECT_TRUE(script.Problems().isEmpty()) << script.Problems().join("; ").toStdString();
  EXPECT_TRUE(session_.loginUser().isEmpty());
}

// All four combinations: Escape in the password field and a click on B_AnulujLogin both reject,
// and ExitRequested follows exitOnCancel exactly.
TEST_F(LoginTest, CancelEndsTheProgramOnlyAtTheStartUpLogin) {
  for (bool exitOnCancel : {true, false}) {
    for (bool byEscape : {true, false}) {
      SCOPED_TRACE(testing::Message() << "exitOnCancel " << exitOnCancel << " escape " << byEscape);
      // A user who is already logged in must still be the session's user after the dialog is
      // cancelled.
      session_.setLoginUser("laborant");
      LoginDialog form(session_, connection_, exitOnCancel);
      EXPECT_EQ(form.ExitOnCancel(), exitOnCancel);
      ModalScript script;
      script.Expect("PasswordForm", [byEscape](QWidget *w) {
        if (byEscape)
          QTest::keyClick(Field(w, "E_Password"), Qt::Key_Escape);
        else
          w->findChild<QPushButton *>("B_AnulujLogin")->click();
      });
      EXPECT_EQ(form.exec(), QDialog::Rejected);
      EXPECT_TRUE(script.Problems().isEmpty()) << script.Problems().join("; ").toStdString();
      EXPECT_EQ(form.ExitRequested(), exitOnCancel);
      EXPECT_EQ(session_.loginUser(), "laborant");
    }
  }
}

TEST_F(LoginTest, FormIsBorderlessWithFieldsInTabOrder) {
  LoginDialog form(session_, connection_, false);
  EXPECT_EQ(form.objectName(), "PasswordForm");
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.size(), QSize(295, 273));
  EXPECT_EQ(form.windowTitle(), "Panel Logowania");
  EXPECT_EQ(form.B_ZatwierdzLogin->text(), QString::fromUtf8("Zatwierdź"));
  EXPECT_EQ(form.B_AnulujLogin->text(), "Anuluj");
  // What Tab reaches next: the next widget in the focus chain that takes focus by Tab.
  auto nextByTab = [](QWidget *w) {
    // Starts from the widget after w, so w itself is never returned. Widgets whose policy lacks
    // TabFocus are skipped.
    do w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
    return w;
  };
  // The Tab chain runs E_Login, E_Password, B_ZatwierdzLogin, B_AnulujLogin.
  EXPECT_EQ(nextByTab(form.E_Login), form.E_Password);
  EXPECT_EQ(nextByTab(form.E_Password), form.B_ZatwierdzLogin);
  EXPECT_EQ(nextByTab(form.B_ZatwierdzLogin), form.B_AnulujLogin);
  EXPECT_TRUE(form.E_Login->text().isEmpty());
  EXPECT_TRUE(form.E_Password->text().isEmpty());
}
