// Qt's own texts (file dialogs, the buttons of standard boxes) in the interface language.
#pragma once

// Installs Qt's translation for `language` (1 Polish, 2 English: Qt's own texts are English, so
// nothing is installed) in place of the one installed before. Open windows are told of the change
// and retranslate themselves. False when the language's file could not be loaded.
bool UseQtTranslations(int language);
