/*
 * Builds the schedule windows' shared "Файл" menu from a set of callbacks and opens the schedule
 * folder in the desktop's file manager.
 */
#include "views/ScheduleFileMenu.h"

#include <system_error>

#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include "ui/MessageDialog.h"
#include "ui/QtText.h"
#include "views/schedule/UnitScheduleText.h"

namespace nocturna::views {

ScheduleFileMenu AddScheduleFileMenu(QMenuBar& bar, QWidget& window,
                                     const ScheduleFileCommands& commands) {
    ScheduleFileMenu made;
    QMenu* file = bar.addMenu("Файл");
    // &window is the context of each command, so a command runs only while the window exists.
    made.openFolder = file->addAction("Открыть папку расписаний ...", &window, commands.openFolder);
    made.loadDefault =
        file->addAction("Загрузить расписание \"по умолчанию\" ...", &window, commands.loadDefault);
    file->addSeparator();
    made.openCsv = file->addAction("Открыть ...", &window, commands.openCsv);
    made.saveCsv = file->addAction("Сохранить ...", &window, commands.saveCsv);
    file->addSeparator();
    made.exportC = file->addAction("Экспорт в C-файл ...", &window, commands.exportC);
    file->addSeparator();
    // "Выход" takes no callback: it goes through the window's own close.
    made.exit = file->addAction("Выход", &window, &QWidget::close);
    return made;
}

// The operator sees either the folder or an error box naming the path.
void OpenScheduleFolder(QWidget& owner, const std::filesystem::path& folder) {
    std::error_code ignored;  // a folder that cannot be made is reported by the opening
    std::filesystem::create_directories(folder, ignored);
    const QString name = app::Q(folder.string());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(name))) {
        app::ShowMessage(&owner,
                         "Не удалось открыть папку расписаний в файловом менеджере:\n" + name,
                         app::Q(kErrorCaption), app::MessageKind::Error);
    }
}

}  // namespace nocturna::views
