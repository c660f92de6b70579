#pragma once

#include <cstddef>

#include <functional>

#include <QObject>
#include <QString>

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace nocturna::app {

// The main window's menus and tool bar: every item with its caption, hint and check mark.
// Items whose windows do not exist yet are present and disabled. The main window connects
// the actions it serves.
class MainMenus final : public QObject {
  public:
    // toolBarParent holds the tool bar (the top of the left panel); onTheme applies a
    // theme the operator picked under "Оформление".
    MainMenus(QMainWindow& window, QWidget* toolBarParent,
              std::function<void(const QString&)> onTheme);

    // The tool bar: the connect button, the window buttons, the roll-out theme selector.
    QToolBar* ToolBar() const { return toolBar_; }
    QToolButton* ConnectButton() const { return connectButton_; }
    QMenu* JobMenu() const { return jobMenu_; }
    // The alarm button: its text is the count of active, unacknowledged alarms.
    QToolButton* AlarmButton() const { return alarmButton_; }
    void SetAlarmCount(std::size_t count);

    // "Файл"
    QAction* map = nullptr;
    QAction* label = nullptr;
    QAction* openFolder = nullptr;
    QAction* exit = nullptr;
    // "Настройки"
    QAction* syncTime = nullptr;
    QAction* modeSets = nullptr;
    QAction* period = nullptr;
    QAction* mqttClient = nullptr;
    QAction* packetServer = nullptr;
    QAction* programLog = nullptr;
    QAction* mqttLog = nullptr;
    QAction* editBarcode = nullptr;
    QAction* restoreBarcode = nullptr;
    QAction* createKey = nullptr;
    QAction* stationTopics = nullptr;
    // "Просмотр"
    QAction* stations = nullptr;
    QAction* summaryTable = nullptr;
    QAction* alarms = nullptr;
    QAction* history = nullptr;
    QAction* radioPackets = nullptr;
    QAction* radioPacketsOfUnit = nullptr;
    QAction* sentPackets = nullptr;
    QAction* joinMessages = nullptr;
    QAction* viewProgramLog = nullptr;
    QAction* clearProgramLog = nullptr;
    QAction* detailedLog = nullptr;
    QAction* topicsInLog = nullptr;
    QAction* viewMqttLog = nullptr;
    QAction* clearMqttLog = nullptr;
    QAction* unitMqttLog = nullptr;
    QAction* debugPanel = nullptr;
    // "Помощь"
    QAction* checkUpdate = nullptr;
    QAction* versionInfo = nullptr;
    QAction* about = nullptr;
    // The job panel's popup menu.
    QAction* deleteDoneJobs = nullptr;
    QAction* jobTimeout = nullptr;
    QAction* controlTimeout = nullptr;
    QAction* jobAttempts = nullptr;
    QAction* maxBlockSize = nullptr;

  private:
    void BuildMenus(QMainWindow& window);
    void BuildToolBar(QWidget* parent);
    void BuildJobMenu(QWidget* parent);
    void BuildAlarmButton();

    QToolBar* toolBar_ = nullptr;
    QToolButton* alarmButton_ = nullptr;
    QToolButton* connectButton_ = nullptr;
    QMenu* jobMenu_ = nullptr;
    std::function<void(const QString&)> onTheme_;
};

}  // namespace nocturna::app
