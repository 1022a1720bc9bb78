/*
 * Stores the language and always announces it, even when unchanged.
 */
#include "session/session.h"

void Session::setLanguage(int language) {
  language_ = language;
  emit languageChanged(language);
}
