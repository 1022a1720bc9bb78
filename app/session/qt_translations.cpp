/*
 * Switches Qt's built-in Polish texts on for Polish and off for every other language.
 */
#include "session/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "session/session.h"

bool UseQtTranslations(int language) {
  // Static so it outlives the call; removing it first keeps repeated calls from stacking it.
  static QTranslator translator;
  QCoreApplication::removeTranslator(&translator);
  if (language != LanguagePolish) return true;
  // Debian ships these in qt6-translations-l10n, in Qt's own translations folder.
  if (!translator.load(QStringLiteral("qtbase_pl"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  QCoreApplication::installTranslator(&translator);
  return true;
}
