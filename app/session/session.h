// Who works with Vorn207 at the moment: the login, the data folder, the interface language and
// whether the program is ending. One per run of the program, made by main() and handed to the
// windows that need it; used on the user-interface thread only.
#pragma once

#include <QObject>
#include <QString>

// Interface languages.
enum Language : int { LanguagePolish = 1, LanguageEnglish = 2 };

// Who is logged in and where this session's files go.
struct LoginRecord {
  QString UserName;
  QString DataFolder;   // "Pomiary" or "Measurement", chosen at login from the language
  QString ProjectDate;  // the login date, replaced by the measurement date of an opened project
};

class Session : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Login name of the last successful login; empty until the first.
  const QString &loginUser() const { return loginUser_; }
  void setLoginUser(const QString &login) { loginUser_ = login; }

  const LoginRecord &loginInfo() const { return loginInfo_; }
  void setLoginInfo(const LoginRecord &info) { loginInfo_ = info; }

  // 1 Polish, 2 English. Every choice is announced, also of the language already in force: the
  // windows then set their captions again.
  int language() const { return language_; }
  bool english() const { return language_ == LanguageEnglish; }
  void setLanguage(int language);

  // The working directory at program start; data folders are made below it.
  const QString &startFolder() const { return startFolder_; }
  void setStartFolder(const QString &folder) { startFolder_ = folder; }

  // The program is ending (a signal): no further login is shown.
  bool quitRequested() const { return quitRequested_; }
  void setQuitRequested() { quitRequested_ = true; }

 signals:
  void languageChanged(int language);

 private:
  QString loginUser_;
  LoginRecord loginInfo_;
  int language_ = LanguagePolish;
  QString startFolder_;
  bool quitRequested_ = false;
};
