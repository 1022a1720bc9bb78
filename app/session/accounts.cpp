/*
 * The five built-in accounts, kept as one static table made on the first call.
 */
#include "session/accounts.h"

const std::array<Account, 5> &Accounts() {
  static const std::array<Account, 5> accounts = {{
      {"laborant", "morwinek", Qt::Key(0)},
      {"k_test", "BORSUKA", Qt::Key_Delete},
      {"badacz_a", "LAWINA", Qt::Key_Space},
      {"pracownik_nr4", "PERYDOT", Qt::Key_Alt},
      {"gosc1", "kasztanek", Qt::Key_Shift},
  }};
  return accounts;
}
