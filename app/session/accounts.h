// The built-in accounts. Every account has the same rights; the login name labels the runs
// (it goes into the log line, the per-user folder and the project files).
#pragma once

#include <Qt>
#include <array>

struct Account {
  const char *login;
  const char *password;
  Qt::Key quickKey;  // key in the password field that logs in as this account; 0 = none
};

// Accounts 1 to 5, in the order the login looks them up.
const std::array<Account, 5> &Accounts();
