// Qt's own texts (the buttons and labels of file dialogs and message boxes)
// in German, like the rest of the window.
#pragma once

class QCoreApplication;

namespace quarvel::app {

// Installs Qt's German translations into `application`. False when they are
// not installed (Debian: qt6-translations-l10n); Qt's texts then stay
// English.
bool InstallGermanQtTranslations(QCoreApplication& application);

}  // namespace quarvel::app
