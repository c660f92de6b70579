/*
 * Builds the main window's menu bar, its tool bar and a separate job popup menu, and keeps every
 * action in a public field for the window to connect. The build order matters. BuildMenus creates
 * the actions that BuildToolBar's buttons mirror, and BuildToolBar creates the bar that
 * BuildAlarmButton adds to. Each window button triggers its menu action and follows that action's
 * enabled state. The theme selector lists the installed styles and passes the chosen name to
 * onTheme. MainMenus is parented to the window, so it is deleted with it.
 */
#include "app/MainMenus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <QToolButton>

#include "ui/Icons.h"

namespace nocturna::app {
namespace {

// A plain item. The caller keeps the returned action and connects to its triggered signal.
QAction* Item(QMenu* menu, const QString& caption) {
    return menu->addAction(caption);
}

// A checkable item that starts unchecked. The main window sets its state from the settings before
// connecting it.
QAction* CheckItem(QMenu* menu, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setCheckable(true);
    return action;
}

// A window of its own that comes later: present, but not yet usable.
QAction* LaterItem(QMenu* menu, const QString& caption) {
    // Disabled from the start. A window button built on such an action starts disabled too.
    QAction* action = menu->addAction(caption);
    action->setEnabled(false);
    return action;
}

// The button starts with the action's enabled state and re-reads it on every QAction::changed
// signal, which fires on any property change. A click triggers the action, so the menu item and
// the button share one handler. The button is the connection's context object, so the lambda stops
// being called once the button is destroyed.
QToolButton* WindowButton(QToolBar* bar, QAction* action, ToolIcon icon, const QString& hint) {
    auto* button = new QToolButton(bar);
    button->setIcon(Tool(icon));
    button->setIconSize(QSize(32, 32));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setEnabled(action->isEnabled()); });
    bar->addWidget(button);
    return button;
}

}  // namespace

MainMenus::MainMenus(QMainWindow& window, QWidget* toolBarParent,
                     std::function<void(const QString&)> onTheme)
    : QObject(&window), onTheme_(std::move(onTheme)) {
    // BuildToolBar uses the actions created by BuildMenus, so the calls must stay in this order.
    BuildMenus(window);
    BuildToolBar(toolBarParent);
    BuildJobMenu(&window);
}

void MainMenus::BuildMenus(QMainWindow& window) {
    QMenuBar* bar = window.menuBar();

    QMenu* file = bar->addMenu("&Файл");
    map = Item(file, "Карта ...");
    label = Item(file, "Этикетка ...");
    file->addSeparator();
    openFolder = Item(file, "Открыть папку программы ...");
    file->addSeparator();
    exit = Item(file, "Выход");

    QMenu* setup = bar->addMenu("Настройки");
    syncTime = CheckItem(setup, "Синхронизировать время БУС");
    modeSets = Item(setup, "Управление режимами ...");
    period = CheckItem(setup, "Период сообщений ...");
    setup->addSeparator();
    mqttClient = Item(setup, "Клиент MQTT ...");
    packetServer = Item(setup, "Сервер радиопакетов ...");
    // This item is hidden in the menu, and its tool bar button is hidden further down.
    packetServer->setVisible(false);
    setup->addSeparator();
    programLog = CheckItem(setup, "Протокол программы");
    mqttLog = CheckItem(setup, "Протокол MQTT");
    setup->addSeparator();
    editBarcode = Item(setup, "Редактировать шаблон штрих-кода ...");
    restoreBarcode = Item(setup, "Восстановить шаблон штрих-кода ...");
    createKey = Item(setup, "Создать ключ ...");
    setup->addSeparator();
    stationTopics = CheckItem(setup, "Подписка на базовые станции");

    QMenu* view = bar->addMenu("Просмотр");
    stations = Item(view, "Базовые станции ...");
    summaryTable = Item(view, "Сводная таблица ...");
    alarms = Item(view, "Аварии ...");
    history = Item(view, "История ...");
    radioPackets = Item(view, "Радиопакеты ...");
    radioPacketsOfUnit = Item(view, "Радиопакеты от БУС № ...");
    sentPackets = Item(view, "Посылаемые пакеты ...");
    joinMessages = Item(view, "Сообщения о регистрации ...");
    view->addSeparator();
    viewProgramLog = Item(view, "Протокол программы ...");
    clearProgramLog = Item(view, "Очистить протокол программы");
    detailedLog = CheckItem(view, "Подробный протокол программы");
    topicsInLog = CheckItem(view, "Топики в протоколе программы");
    view->addSeparator();
    viewMqttLog = Item(view, "Протокол MQTT ...");
    clearMqttLog = Item(view, "Очистить протокол MQTT");
    unitMqttLog = Item(view, "Протокол MQTT для БУС ...");
    view->addSeparator();
    debugPanel = CheckItem(view, "Панель сообщений");

    QMenu* help = bar->addMenu("Помощь");
    checkUpdate = LaterItem(help, "Проверить обновление ...");
    help->addSeparator();
    versionInfo = Item(help, "Информация о версиях ...");
    help->addSeparator();
    about = Item(help, "О программе ...");
}

void MainMenus::BuildToolBar(QWidget* parent) {
    toolBar_ = new QToolBar(parent);
    toolBar_->setFixedHeight(57);
    toolBar_->setIconSize(QSize(32, 32));
    connectButton_ = new QToolButton(toolBar_);
    // The button starts with image 0. The main window replaces it through SetButtonImage.
    connectButton_->setIcon(ConnectIcon(0));
    connectButton_->setIconSize(QSize(32, 32));
    connectButton_->setAutoRaise(true);
    toolBar_->addWidget(connectButton_);
    toolBar_->addSeparator();
    WindowButton(toolBar_, map, ToolIcon::Map, "Карта ...");
    WindowButton(toolBar_, summaryTable, ToolIcon::SummaryTable, "Сводная таблица ...");
    WindowButton(toolBar_, stations, ToolIcon::Stations, "Базовые станции ...");
    BuildAlarmButton();
    WindowButton(toolBar_, radioPackets, ToolIcon::RadioPackets, "Радиопакеты ...");
    WindowButton(toolBar_, joinMessages, ToolIcon::JoinMessages, "Сообщения о регистрации ...");
    // WindowButton returns the button, so the loop below can find the tool bar action that wraps
    // it.
    QToolButton* server =
        WindowButton(toolBar_, packetServer, ToolIcon::PacketServer, "Сервер радиопакетов...");
    // QToolBar hides the action that carries a widget, not the widget itself.
    for (QAction* action : toolBar_->actions()) {
        // Only the wrapper of the packet server's button matches, so the other buttons stay
        // visible.
        if (toolBar_->widgetForAction(action) == server) {
            action->setVisible(false);
        }
    }

    // The expanding spacer pushes the theme selector to the right end of the bar.
    auto* spacer = new QWidget(toolBar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacer);
    // "Оформление": the window styles this machine offers.
    auto* themes = new QToolButton(toolBar_);
    themes->setText("Оформление");
    themes->setToolTip("Выбрать оформление");
    themes->setPopupMode(QToolButton::InstantPopup);
    auto* themeMenu = new QMenu(themes);
    // One entry per style name the toolkit reports at run time. Each lambda captures its own name
    // by value. An empty onTheme_ makes the pick do nothing.
    for (const QString& style : QStyleFactory::keys()) {
        themeMenu->addAction(style, this, [this, style] {
            if (onTheme_) {
                onTheme_(style);
            }
        });
    }
    themes->setMenu(themeMenu);
    toolBar_->addWidget(themes);
}

// The alarm window's button tells the count of active alarms nobody has acknowledged.
void MainMenus::BuildAlarmButton() {
    alarmButton_ = new QToolButton(toolBar_);
    // The warning icon comes from the tool bar's current style. The text beside the icon holds the
    // count.
    alarmButton_->setIcon(toolBar_->style()->standardIcon(QStyle::SP_MessageBoxWarning));
    alarmButton_->setIconSize(QSize(32, 32));
    alarmButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    alarmButton_->setToolTip("Аварии ...");
    alarmButton_->setAutoRaise(true);
    // Unlike a WindowButton, this button is not tied to the action's enabled state. A click simply
    // triggers it.
    QObject::connect(alarmButton_, &QToolButton::clicked, alarms, &QAction::trigger);
    toolBar_->addWidget(alarmButton_);
    // The button shows "0" until the window reports a count.
    SetAlarmCount(0);
}

void MainMenus::SetAlarmCount(std::size_t count) {
    // The number is shown as it is, zero included.
    alarmButton_->setText(QString::number(count));
}

void MainMenus::BuildJobMenu(QWidget* parent) {
    // This menu is attached to no bar. The main window opens it at the cursor when the job panel
    // is right-clicked.
    jobMenu_ = new QMenu(parent);
    deleteDoneJobs = CheckItem(jobMenu_, "Удалять выполненные задания");
    jobMenu_->addSeparator();
    jobTimeout = Item(jobMenu_, "Таймаут для новых заданий ...");
    controlTimeout = Item(jobMenu_, "Таймаут для новых заданий управления ...");
    jobAttempts = Item(jobMenu_, "Количество попыток для новых заданий ...");
    maxBlockSize = Item(jobMenu_, "Максимальный размер пакета обновления ...");
}

}  // namespace nocturna::app
