/*
 * Builds and runs the main console window. The constructor lays out the widgets first. Create then
 * opens the settings and data folder, builds the ConsoleCore, hands it this window, the device
 * panel and the job area as sinks, restores check marks and wires up the menus. Only after that do
 * the two timers start. The 100 ms tick drives connection activity, jobs, idle graph samples and
 * the status count-down. The 1 s tick drives relays, the server link, alarms, history notices,
 * unit ages and counters. The connection is opened on the first show.
 */
#include "app/MainWindow.h"

#include <chrono>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/AboutDialog.h"
#include "app/ConsoleCore.h"
#include "app/DebugPanel.h"
#include "app/DevicePanel.h"
#include "app/JobPanelArea.h"
#include "app/MainMenus.h"
#include "app/MainStatusBar.h"
#include "app/PacketWindows.h"
#include "app/TextViewWindow.h"
#include "map/images/ImageLists.h"
#include "storage/ClientId.h"
#include "storage/DataFolder.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "tools/LabelCommands.h"
#include "ui/FormPlacement.h"
#include "ui/Icons.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"
#include "ui/TextDialog.h"
#include "views/FormCalendarList.h"
#include "views/PaintPacer.h"
#include "views/RadioPacketsWindow.h"
#include "views/alarms/TrayNotifier.h"
#include "views/map/MapWindow.h"

namespace nocturna::app {
namespace {

// Interval of the fast tick. MainStatusBar's readout count-down also assumes 100 ms ticks.
constexpr int kFastTickMs = 100;
constexpr int kSlowTickMs = 1000;
// Initial window size. The left panel starts at 760 and the right at 1101 − 760 = 341, until
// showEvent applies the stored left width.
constexpr int kDesignWidth = 1101;
constexpr int kDesignHeight = 624;
constexpr int kDesignLeftWidth = 760;
// Lower bound on the height that ApplyDebugPanelLayout shares between the debug panel and the
// graph.
constexpr int kMinGraphHeight = 80;
// The graph shows reception levels: its bottom is -128 dBm, its full height 0 dBm.
constexpr std::int32_t kGraphRange = 128;
// The graph's minimum height, which the splitter keeps.
constexpr int kSmallestGraphHeight = 40;
// Written inside the data folder.
constexpr std::string_view kProgramLogFile = "Nocturna.log";
// The version history; the build puts it beside the program.
constexpr std::string_view kVersionHistoryFile = "ReadMe.txt";

// Dereferences Settings() without a check. Callers need OpenSettings in Create to have run first.
TFastIniFile& Store() {
    return *Settings();
}

// The graph's background is the window colour of the style in use.
Colour ThemeWindowColour() {
    // Reads the application palette, so it reflects the style set most recently. ApplyTheme calls
    // it again for that reason.
    return views::FromQColor(QApplication::palette().color(QPalette::Window));
}

// Packs the colour with red in the low byte. Example: red 255, green 0, blue 16 gives 0x1000FF.
Colour ColourOf(const Rgb& mark) {
    return static_cast<Colour>(mark.red) | static_cast<Colour>(mark.green) << 8 |
           static_cast<Colour>(mark.blue) << 16;
}

}  // namespace

// Falls back to the default clock when none is given, and to the default key file when keyFile is
// empty. BuildLayout must run before Create, because Create uses menus_, devices_ and jobArea_.
TFormMainMQTT::TFormMainMQTT(Options options)
    : options_(std::move(options)),
      clock_(options_.clock != nullptr ? *options_.clock : DefaultClock()),
      secrets_(options_.keyFile.empty() ? SecretProtector::DefaultKeyFile() : options_.keyFile) {
    setObjectName("FormMainMQTT");
    setWindowTitle(kOwnCaption);
    resize(kDesignWidth, kDesignHeight);
    BuildLayout();
    // The graph and the unit list are painted a frame at a time, however fast the traffic.
    views::PaintPacer::Of(*this);
    Create();
    fastTimer_.setInterval(kFastTickMs);
    slowTimer_.setInterval(kSlowTickMs);
    connect(&fastTimer_, &QTimer::timeout, this, &TFormMainMQTT::FastTick);
    connect(&slowTimer_, &QTimer::timeout, this, &TFormMainMQTT::SlowTick);
    fastTimer_.start();
    slowTimer_.start();
}

TFormMainMQTT::~TFormMainMQTT() {
    // A window destroyed without being closed still writes what a close writes.
    if (!closed_) {
        // Runs only when closed_ is false.
        CloseSequence();
    }
}

void TFormMainMQTT::BuildLayout() {
    leftPanel_ = new QWidget(this);
    // The tool bar is parented to the left panel, so it can head that column.
    menus_ = new MainMenus(*this, leftPanel_, [this](const QString& name) { ApplyTheme(name); });
    devices_ =
        new DevicePanel(leftPanel_, [this](const QString& text) { status_->SetText(3, text); });
    debug_ = new DebugPanel(leftPanel_);
    graph_ = new views::TFrameGraph(leftPanel_, clock_);
    graph_->setMinimumHeight(kSmallestGraphHeight);
    // The debug panel sits above the graph. Neither can be collapsed to zero height.
    lowerSplitter_ = new QSplitter(Qt::Vertical, leftPanel_);
    lowerSplitter_->addWidget(debug_);
    lowerSplitter_->addWidget(graph_);
    lowerSplitter_->setChildrenCollapsible(false);
    auto* leftLayout = new QVBoxLayout(leftPanel_);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    leftLayout->addWidget(menus_->ToolBar());
    leftLayout->addWidget(devices_);
    leftLayout->addWidget(lowerSplitter_, 1);

    auto* rightPanel = new QWidget(this);
    auto* caption = new QLabel("Панель заданиий", rightPanel);
    caption->setAlignment(Qt::AlignCenter);
    caption->setFrameShape(QFrame::StyledPanel);
    jobArea_ = new JobPanelArea(rightPanel);
    auto* bottom = new QWidget(rightPanel);
    auto* deleteAll = new QToolButton(bottom);
    deleteAll->setIcon(Tool(ToolIcon::DeleteAll));
    deleteAll->setToolTip("Удалить все задания");
    auto* deleteFinished = new QToolButton(bottom);
    deleteFinished->setIcon(Tool(ToolIcon::DeleteFinished));
    deleteFinished->setToolTip("Удалить завершённые задания");
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(2, 2, 2, 2);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(deleteFinished);
    bottomLayout->addWidget(deleteAll);
    auto* rightLayout = new QVBoxLayout(rightPanel);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(caption);
    rightLayout->addWidget(jobArea_, 1);
    rightLayout->addWidget(bottom);
    // These buttons exist before Create has built core_, so both handlers check it.
    connect(deleteAll, &QToolButton::clicked, this, [this] {
        if (core_) {
            core_->jobs.Clear();
        }
    });
    connect(deleteFinished, &QToolButton::clicked, this, [this] {
        if (core_) {
            core_->jobs.DeleteFinished();
        }
    });
    // A right-click on the job area or its bottom bar opens the shared job menu at the cursor
    // position.
    for (QWidget* carrier : {static_cast<QWidget*>(jobArea_), bottom}) {
        carrier->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(carrier, &QWidget::customContextMenuRequested, this,
                [this, carrier](const QPoint& at) {
                    menus_->JobMenu()->exec(carrier->mapToGlobal(at));
                });
    }

    mainSplitter_ = new QSplitter(Qt::Horizontal, this);
    mainSplitter_->addWidget(leftPanel_);
    mainSplitter_->addWidget(rightPanel);
    mainSplitter_->setStretchFactor(1, 1);
    mainSplitter_->setSizes({kDesignLeftWidth, kDesignWidth - kDesignLeftWidth});
    setCentralWidget(mainSplitter_);
    // A click anywhere on the status bar opens the statistics.
    status_ = new MainStatusBar(this, [this] { ShowStatistics(); });
    setStatusBar(status_);
    packets_ = new PacketWindows(this);

    // The Ctrl+Alt+Shift+S shortcut works anywhere in the window.
    new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_S), this,
                  [this] { devices_->RevealSerialChange(); });
}

void TFormMainMQTT::Create() {
    dataFolder_ = nocturna::DataFolder(settings::kDataFolderName, options_.dataDir);
    OpenSettings(dataFolder_, settings::kSettingsFile);
    TFastIniFile& store = Store();

    // Uses the given profile file, or otherwise the program folder's default file. The returned
    // caption becomes the window title.
    profile_.emplace(options_.profileFile.empty() ? ProgramFolder() / LIMITATIONS::kFileName
                                                  : options_.profileFile);
    setWindowTitle(Q(ApplySiteProfile(*profile_, store, kOwnCaption)));

    // Themes are the window styles of the toolkit; the stored keys are kept as they are
    // unless the operator picks one.
    skinDir_ = Read(store, settings::kSkinDir);
    skinName_ = Read(store, settings::kSkinName);
    // The stored style is applied only if an installed style matches it, ignoring case. Otherwise
    // the default style stays, but skinName_ keeps the stored value.
    if (!skinName_.empty() && QStyleFactory::keys().contains(Q(skinName_), Qt::CaseInsensitive)) {
        QApplication::setStyle(Q(skinName_));
    }

    imageSets_ = std::make_unique<IMAGE_LISTS>(dataFolder_);
    // The log opens or stays closed according to the setting, before the start-up line is written.
    log_ = std::make_unique<SERIAL_LOG>(dataFolder_ / kProgramLogFile, clock_);
    const bool logOn = Read(store, settings::kLog);
    menus_->programLog->setChecked(logOn);
    log_->SetOpen(logOn);
    log_->WriteLine("Запуск приложения");

    core_ = std::make_unique<ConsoleCore>(ConsoleCore::Context{
        .dataFolder = dataFolder_,
        .settings = store,
        .profile = *profile_,
        .secrets = secrets_,
        .connectionView = *this,
        .jobArea = jobArea_,
        .wake =
            [this] {
                // wake posts the call to this window's event loop, so ServeWorkerCalls runs on the
                // GUI thread later. If core_ is gone by then, nothing runs.
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (core_) {
                            core_->connection.ServeWorkerCalls();
                        }
                    },
                    Qt::QueuedConnection);
            },
        .clock = clock_,
    });
    // The sinks are set after construction, so nothing the core reports before this point reaches
    // the window.
    core_->sinks.debug = this;
    core_->sinks.signal = this;
    core_->sinks.unitList = devices_;
    core_->sinks.status = this;
    // Gives the items' menus a queue to act on. Until this call they show no menu.
    jobArea_->SetQueue(&core_->jobs);
    calendars_ = std::make_unique<views::FORM_CALENDAR_LIST>(
        views::FORM_CALENDAR_LIST::Context{core_->registry, core_->scheduleStorage, dataFolder_});
    core_->scheduleStorage.SetEditors(calendars_.get());
    devices_->Attach(core_.get(), calendars_.get());
    devices_->SetMapHooks(DevicePanel::MapHooks{
        .addUnit = [this](const DevEui& devEui) { AddUnitToMap(devEui); },
        .showUnit = [this](const DevEui& devEui) { ShowUnitOnMap(devEui); },
        .addAllUnits = [this] { AddAllUnitsToMap(); },
        .addStation = [this](std::string_view id) { AddStationToMap(id); },
        .mapHasStation = [this](std::string_view id) -> std::optional<bool> {
            if (!map_) {
                return std::nullopt;
            }
            return map_->Objects().FindStation(id) != nullptr;
        },
        .openStation = [this](std::string_view id) { OpenStationWindowAt(id); },
    });
    packets_->Attach(core_.get());

    // Check marks are set before ConnectMenus, so the toggled signals reach no handler yet and
    // nothing is written back. For that reason, SetRegistryLogging is called directly below.
    menus_->mqttLog->setChecked(core_->connection.MqttLogOn());
    menus_->debugPanel->setChecked(Read(store, settings::kDebugPanel));
    ApplyDebugPanelLayout();
    menus_->stationTopics->setChecked(core_->connection.StationTopicsOn());
    const bool logBus = Read(store, settings::kLogBus);
    menus_->detailedLog->setChecked(logBus);
    SetRegistryLogging(logBus);
    menus_->topicsInLog->setChecked(core_->linkSettings.logTopics);

    // The client ID gets the host name and a seed taken from the current time.
    const auto seed =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    EnsureClientId(store, SystemHostName(), seed);
    SetUpGraph(store);

    menus_->syncTime->setChecked(core_->linkSettings.syncTime);
    menus_->period->setChecked(core_->linkSettings.busPeriodEnable);
    menus_->deleteDoneJobs->setChecked(core_->jobs.DeletesDoneJobs());
    core_->modeSets.Load(core_->ModeSetFile());
    ConnectMenus();
    SetUpAlarms();
    ConnectJobMenu();
    // The restore event is queued, so it is delivered only after the constructor has returned.
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kRestoreWindowsEvent)));
}

void TFormMainMQTT::SetUpGraph(const TFastIniFile& store) {
    // Samples range from 0 to 128. A label shows value − 128, so a sample of 100 reads "-28 дБм".
    graph_->SetRange(kGraphRange);
    graph_->LoadSettings(store, settings::kGraph);
    // Bars suit single packets best, whatever the last run left.
    graph_->SetKind(views::GraphKind::VerticalLines);
    graph_->SetLabelText(
        [](std::int32_t value) { return QString("%1 дБм").arg(value - kGraphRange); });
    graph_->SetBackgroundColour(ThemeWindowColour());
    // The time readout and the distance readout both go to status panel 2 and clear after 5 s.
    graph_->SetMouseHandlers(
        [this](int column) { status_->ShowReadout("Время: " + graph_->TimeReadout(column)); },
        [this](int column) {
            status_->ShowReadout("Расстояние: " + graph_->DistanceReadout(column));
        });
}

// Registry log lines reach AddDebugLine only while the detailed log is on. Otherwise the callback
// is emptied.
void TFormMainMQTT::SetRegistryLogging(bool on) {
    if (on) {
        core_->registry.SetLogCallback([this](std::string_view line) { AddDebugLine(line); });
    } else {
        core_->registry.SetLogCallback({});
    }
}

void TFormMainMQTT::ConnectMenus() {
    MainMenus& m = *menus_;
    connect(m.ConnectButton(), &QToolButton::clicked, this,
            [this] { core_->connection.ToggleConnection(); });
    connect(m.map, &QAction::triggered, this, [this] { OpenMapWindow(); });
    connect(m.stations, &QAction::triggered, this, [this] { OpenStationWindow(); });
    connect(m.history, &QAction::triggered, this, [this] { OpenHistoryWindow(); });
    connect(devices_->HistoryItem(), &QAction::triggered, this, [this] {
        // Does nothing when no unit is selected.
        if (const BUS_LORA* unit = devices_->SelectedUnit()) {
            OpenUnitHistory(unit->SerialNumber());
        }
    });
    connect(m.openFolder, &QAction::triggered, this, &TFormMainMQTT::OpenDataFolder);
    connect(m.exit, &QAction::triggered, this, &QWidget::close);
    // Changes the core's setting directly. Nothing is written to the settings file here.
    connect(m.syncTime, &QAction::toggled, this,
            [this](bool on) { core_->linkSettings.syncTime = on; });
    connect(m.modeSets, &QAction::triggered, this, &TFormMainMQTT::OpenModeSetWindow);
    connect(m.period, &QAction::triggered, this, &TFormMainMQTT::OpenPeriod);
    connect(m.mqttClient, &QAction::triggered, this, &TFormMainMQTT::OpenSetup);
    connect(m.createKey, &QAction::triggered, this, &TFormMainMQTT::OpenKeyGenerator);
    connect(m.label, &QAction::triggered, this,
            [this] { tools::PrintLabelAsked(this, Store(), dataFolder_); });
    connect(m.editBarcode, &QAction::triggered, this,
            [this] { tools::EditLabelTemplate(this, Store(), dataFolder_); });
    connect(m.restoreBarcode, &QAction::triggered, this,
            [this] { tools::RestoreLabelTemplateAsked(this, dataFolder_); });
    connect(m.programLog, &QAction::toggled, this, [this](bool on) {
        Write(Store(), settings::kLog, on);
        log_->SetOpen(on);
    });
    connect(m.mqttLog, &QAction::triggered, this, &TFormMainMQTT::ToggleMqttLog);
    // After the toggle, the check mark is read back from the connection. The menu then shows the
    // real state rather than the one Qt flipped automatically.
    connect(m.stationTopics, &QAction::triggered, this, [this] {
        core_->connection.ToggleStationTopics();
        menus_->stationTopics->setChecked(core_->connection.StationTopicsOn());
    });
    connect(m.viewProgramLog, &QAction::triggered, this,
            [this] { ShowTextView("Протокол работы программы", log_->FileName()); });
    connect(m.clearProgramLog, &QAction::triggered, this, [this] { log_->Clear(); });
    connect(m.detailedLog, &QAction::toggled, this, [this](bool on) {
        Write(Store(), settings::kLogBus, on);
        SetRegistryLogging(on);
    });
    connect(m.topicsInLog, &QAction::toggled, this,
            [this](bool on) { core_->linkSettings.logTopics = on; });
    connect(m.viewMqttLog, &QAction::triggered, this, &TFormMainMQTT::ViewMqttLog);
    connect(m.clearMqttLog, &QAction::triggered, this, &TFormMainMQTT::ClearMqttLog);
    connect(m.unitMqttLog, &QAction::triggered, this, &TFormMainMQTT::OpenUnitMqttLog);
    // Both summary items share one handler. Holding Ctrl passes true.
    for (QAction* summary : {m.summaryTable, devices_->SummaryTableItem()}) {
        connect(summary, &QAction::triggered, this, [this] {
            OpenSummaryTable(QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
        });
    }
    connect(m.radioPackets, &QAction::triggered, this,
            [this] { packets_->OpenRadioPackets(views::TFormRadioPackets::kAllUnits, false); });
    connect(m.radioPacketsOfUnit, &QAction::triggered, this,
            [this] { packets_->AskRadioPacketsOfUnit(); });
    connect(devices_->PacketsOfUnitItem(), &QAction::triggered, this, [this] {
        if (const BUS_LORA* unit = devices_->SelectedUnit()) {
            packets_->OpenRadioPackets(unit->SerialNumber(), true);
        }
    });
    connect(m.sentPackets, &QAction::triggered, this, [this] { packets_->OpenSentPackets(); });
    connect(m.joinMessages, &QAction::triggered, this, [this] { packets_->OpenJoinMessages(); });
    connect(m.debugPanel, &QAction::toggled, this, [this] { ApplyDebugPanelLayout(); });
    connect(m.versionInfo, &QAction::triggered, this, &TFormMainMQTT::ShowVersionInfo);
    connect(m.checkUpdate, &QAction::triggered, this, &TFormMainMQTT::CheckForUpdate);
    SetUpUpdateCheck();
    connect(m.about, &QAction::triggered, this, [this] {
        AboutDialog dialog(this);
        dialog.exec();
    });
}

void TFormMainMQTT::OpenDataFolder() {
    const QString folder = Q(dataFolder_.string());
    // If no file manager accepts the folder, an error box shows the path.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        ShowMessage(this, "Не удалось открыть папку программы в файловом менеджере:\n" + folder,
                    "Ошибка", MessageKind::Error);
    }
}

void TFormMainMQTT::ShowVersionInfo() {
    const std::filesystem::path file = ProgramFolder() / kVersionHistoryFile;
    // A null window means the text file could not be shown, so the path is reported.
    if (ShowTextView("Информация о версиях", file) == nullptr) {
        ShowMessage(this, "Нет файла с историей версий:\n" + Q(file.string()), "Ошибка",
                    MessageKind::Error);
    }
}

void TFormMainMQTT::ConnectJobMenu() {
    MainMenus& m = *menus_;
    connect(m.deleteDoneJobs, &QAction::triggered, this, [this] {
        core_->jobs.ToggleDeleteDone();
        // As with station topics, the check mark mirrors the queue after the toggle.
        menus_->deleteDoneJobs->setChecked(core_->jobs.DeletesDoneJobs());
    });
    connect(m.jobTimeout, &QAction::triggered, this,
            [this] { AskJobDefault(DefaultTimeoutPrompt, ApplyDefaultTimeout); });
    connect(m.controlTimeout, &QAction::triggered, this,
            [this] { AskJobDefault(ControlTimeoutPrompt, ApplyControlTimeout); });
    connect(m.jobAttempts, &QAction::triggered, this,
            [this] { AskJobDefault(DefaultAttemptsPrompt, ApplyDefaultAttempts); });
    connect(m.maxBlockSize, &QAction::triggered, this,
            [this] { AskJobDefault(MaxBlockSizePrompt, ApplyMaxBlockSize); });
}

void TFormMainMQTT::AskJobDefault(TextPrompt (*prompt)(const TFastIniFile&),
                                  void (*apply)(TFastIniFile&, std::string_view)) {
    // The prompt is built from the current settings. apply runs only when AskText returned text
    // and the settings are open.
    const TextPrompt asked = prompt(Store());
    if (const auto entry = AskText(this, Q(asked.caption), Q(asked.prompt), Q(asked.initial))) {
        if (Settings() != nullptr) {
            apply(Store(), S(*entry));
        }
    }
}

void TFormMainMQTT::AddDebugLine(std::string_view line) {
    // The debug panel gets the line only while it is switched on. The log gets every line and
    // decides for itself whether to write it.
    if (menus_->debugPanel->isChecked()) {
        debug_->AddLine(Q(line));
    }
    if (log_) {
        log_->WriteLine(line);
    }
}

void TFormMainMQTT::AddSignalSample(int value, std::optional<Rgb> mark) {
    graph_->AddSample(value, mark ? ColourOf(*mark) : views::kNoOwnColour);
    // Tells the next fast tick not to add its zero sample.
    packetSeen_ = true;
}

void TFormMainMQTT::SetStatusText(int field, std::string_view text) {
    status_->SetText(field, Q(text));
}

void TFormMainMQTT::SetButtonImage(ConnectButtonImage image) {
    // The enum's value is used as the icon's index.
    menus_->ConnectButton()->setIcon(ConnectIcon(static_cast<int>(image)));
}

void TFormMainMQTT::SetButtonHint(std::string_view hint) {
    menus_->ConnectButton()->setToolTip(Q(hint));
}

void TFormMainMQTT::SetStatusText(StatusPanel panel, std::string_view text) {
    status_->SetText(static_cast<int>(panel), Q(text));
}

// Shown from the event loop, so the connection is never waited on behind an open box.
void TFormMainMQTT::ShowConnectionProblem(std::string_view text) {
    // The zero-delay timer returns control to the caller before the modal box opens. The message
    // is captured as its own QString.
    QTimer::singleShot(0, this, [this, message = Q(text)] {
        ShowMessage(this, message, QStringLiteral("Ошибка"), MessageKind::Error);
    });
}

void TFormMainMQTT::FastTick() {
    if (!core_) {
        return;
    }
    core_->connection.UpdateActivityStatus();
    core_->jobs.Process();
    // Each 100 ms either uses up the packet flag or adds a zero sample. The graph therefore
    // advances one column per tick, and quiet ticks show as 0.
    if (packetSeen_) {
        packetSeen_ = false;
    } else {
        graph_->AddSample(0);
    }
    status_->Tick();
}

void TFormMainMQTT::SlowTick() {
    if (!core_) {
        return;
    }
    core_->relays.Tick();
    core_->serverLink.Tick();
    AlarmTick();
    ShowHistoryNotices();
    devices_->RefreshAge();
    core_->connection.UpdateCounterStatus();
}

void TFormMainMQTT::ApplyDebugPanelLayout() {
    const bool shown = menus_->debugPanel->isChecked();
    // The debug text is cleared on every change of the check mark.
    debug_->Clear();
    debug_->setVisible(shown);
    if (shown) {
        // Example: if 401 pixels remain, the graph gets 200 and the debug panel 201. If toolbar
        // and devices take more than the central height, 80 is shared instead.
        const int rest =
            std::max(centralWidget()->height() - menus_->ToolBar()->height() - devices_->height(),
                     kMinGraphHeight);
        const int graph = rest / 2;
        lowerSplitter_->setSizes({rest - graph, graph});
    }
}

void TFormMainMQTT::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs only on the first show after Create has built the core.
    if (shown_ || !core_) {
        return;
    }
    shown_ = true;
    LoadFormPlacement(*this);
    const int left = ReadOr(Store(), settings::kMainPanelLeft, kDesignLeftWidth);
    // Uses the stored left width, or 760. The right side is kept at no less than 1 pixel.
    mainSplitter_->setSizes({left, std::max(width() - left, 1)});
    ApplyDebugPanelLayout();
    core_->connection.Connect();
    devices_->ClearDetails();
}

void TFormMainMQTT::ApplyTheme(const QString& name) {
    QApplication::setStyle(name);
    // Updates skinName_ and repaints the graph's background in the new style's window colour.
    skinName_ = S(name);
    graph_->SetBackgroundColour(ThemeWindowColour());
}

}  // namespace nocturna::app
