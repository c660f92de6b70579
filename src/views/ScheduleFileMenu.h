#pragma once

#include <filesystem>
#include <functional>

class QAction;
class QMenuBar;
class QWidget;

namespace nocturna::views {

// The "Файл" menu of both schedule windows (a unit's yearly schedule and a base station's
// relay schedule): the same items in the same order, each window with its own commands.
struct ScheduleFileMenu {
    QAction* openFolder = nullptr;
    QAction* loadDefault = nullptr;
    QAction* openCsv = nullptr;
    QAction* saveCsv = nullptr;
    QAction* exportC = nullptr;
    QAction* exit = nullptr;
};

struct ScheduleFileCommands {
    std::function<void()> openFolder;
    std::function<void()> loadDefault;
    std::function<void()> openCsv;
    std::function<void()> saveCsv;
    std::function<void()> exportC;
};

// Adds the menu to `bar`; "Выход" closes `window`.
ScheduleFileMenu AddScheduleFileMenu(QMenuBar& bar, QWidget& window,
                                     const ScheduleFileCommands& commands);

// "Открыть папку расписаний ...": the folder, made when it is missing, in the desktop's file
// manager; an error box over `owner` when none opens it.
void OpenScheduleFolder(QWidget& owner, const std::filesystem::path& folder);

}  // namespace nocturna::views
