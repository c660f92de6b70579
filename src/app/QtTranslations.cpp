/*
 * Loads the Russian Qt base translation from Qt's translations path and installs it on the
 * application. Returns false when loading fails.
 */
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace nocturna::app {

bool InstallQtTranslations(QCoreApplication& application) {
    // Parented to the application so the installed translator lives as long as the application.
    auto* translator = new QTranslator(&application);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    if (!translator->load(russian, "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that failed to load is never installed, so it is freed here.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace nocturna::app
