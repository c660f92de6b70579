// The relay schedule window on a running site, for the README's pictures: the console's main
// window on a data folder whose settings name the broker and, once the first base station
// has been heard, the schedule window of its relay 1, shown modally as the base-station
// window shows it. Closing the schedule window, then the main window, ends the program.
//
//   relay_window_demo --data-dir DIR

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "app/AppOptions.h"
#include "app/ConsoleCore.h"
#include "app/MainWindow.h"
#include "app/QtTranslations.h"

namespace {

constexpr int kPollMs = 200;

// Opens the relay window once a station is there; asks again later until then.
void OpenWhenHeard(nocturna::app::TFormMainMQTT& window) {
    nocturna::app::ConsoleCore* core = window.Core();
    if (core == nullptr || core->stations.Count() == 0) {
        QTimer::singleShot(kPollMs, &window, [&window] { OpenWhenHeard(window); });
        return;
    }
    window.OpenRelaySchedule(*core->stations.Item(0), 1);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace nocturna::app;
    const AppOptions options = ParseAppOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.action != AppOptions::Action::Run || options.dataDir.empty()) {
        std::fputs("usage: relay_window_demo --data-dir DIR\n", stderr);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("Nocturna");
    InstallQtTranslations(application);
    QApplication::setQuitOnLastWindowClosed(false);

    TFormMainMQTT::Options windowOptions;
    windowOptions.dataDir = options.dataDir;
    windowOptions.onClosed = [] { QCoreApplication::quit(); };
    auto window = std::make_unique<TFormMainMQTT>(std::move(windowOptions));
    window->show();
    QTimer::singleShot(kPollMs, window.get(), [&window] { OpenWhenHeard(*window); });
    const int code = QApplication::exec();
    window.reset();
    return code;
}
