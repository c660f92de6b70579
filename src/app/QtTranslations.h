#pragma once

class QCoreApplication;

namespace nocturna::app {

// Qt's own texts in Russian, like the rest of the console: standard buttons, file dialogs,
// the edit fields' context menus. They come from the system's Qt translations (Debian's
// qt6-translations-l10n). False when the translation file is not there; Qt then speaks
// English and nothing else changes.
bool InstallQtTranslations(QCoreApplication& application);

}  // namespace nocturna::app
