// The console's entry point: options, the application object, the main window, and the
// stop signals that close it as the operator would.

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/AppOptions.h"
#include "app/ListAlarms.h"
#include "app/HistoryExport.h"
#include "app/MainWindow.h"
#include "app/QtTranslations.h"
#include "app/StopSignals.h"
#include "storage/DataFolder.h"
#include "storage/SettingsCatalogue.h"

namespace {

constexpr int kModalRetryMs = 100;

// Closes open modal dialogs first, so that their own event loops have unwound before the
// main window's close sequence tears the core down.
void CloseConsole(QWidget* window) {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(kModalRetryMs, window, [window] { CloseConsole(window); });
        return;
    }
    window->close();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace nocturna::app;
    const AppOptions options = ParseAppOptions(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
        case AppOptions::Action::Help:
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        case AppOptions::Action::Version:
            std::fputs(VersionText().c_str(), stdout);
            return 0;
        case AppOptions::Action::Error:
            std::fprintf(stderr, "nocturna: %s\n%s", options.error.c_str(), UsageText().c_str());
            return 2;
        case AppOptions::Action::ListAlarms:
            return ListAlarms(options.dataDir.empty() ? nocturna::ApplicationDataFolder() /
                                                            nocturna::settings::kDataFolderName
                                                      : options.dataDir,
                              nocturna::DefaultClock(), stdout, stderr);
        case AppOptions::Action::Run:
        case AppOptions::Action::ExportHistory:
            break;
    }
    // Settings written anywhere but where the operator asked would be lost to the next run.
    if (std::string reason;
        !options.dataDir.empty() && !nocturna::PrepareFolder(options.dataDir, reason)) {
        std::fprintf(stderr, "nocturna: cannot use the data folder %s: %s\n",
                     options.dataDir.c_str(), reason.c_str());
        return 2;
    }
    if (options.action == AppOptions::Action::ExportHistory) {
        return RunHistoryExport(options, std::cout, std::cerr);
    }

    QApplication application(argc, argv);
    // No display name: the platform would append it to every window's caption.
    QApplication::setApplicationName("Nocturna");
    InstallQtTranslations(application);
    QApplication::setApplicationVersion(NOCTURNA_VERSION);
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<TFormMainMQTT> window;
    try {
        TFormMainMQTT::Options windowOptions;
        windowOptions.dataDir = options.dataDir;
        windowOptions.onClosed = [] { QCoreApplication::quit(); };
        window = std::make_unique<TFormMainMQTT>(std::move(windowOptions));
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, "Nocturna", QString::fromUtf8(error.what()));
        return 1;
    }
    StopSignals stopSignals([&window](int) { CloseConsole(window.get()); });
    window->show();
    const int code = QApplication::exec();
    window.reset();
    return code;
}
