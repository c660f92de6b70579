#include "app/MainWindow.h"

#include <chrono>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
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
#include "app/ConfirmDialog.h"
#include "app/ConsoleCore.h"
#include "app/DebugPanel.h"
#include "app/DevicePanel.h"
#include "app/FormPlacement.h"
#include "app/Icons.h"
#include "app/JobPanelArea.h"
#include "app/MainMenus.h"
#include "app/MainStatusBar.h"
#include "app/MessageDialog.h"
#include "app/ModeSetWindow.h"
#include "app/MqttLogWindow.h"
#include "app/PacketWindows.h"
#include "app/PeriodDialog.h"
#include "app/QtText.h"
#include "app/SetupWindow.h"
#include "app/TextDialog.h"
#include "app/TextViewWindow.h"
#include "app/lbs/FormLbs.h"
#include "app/map/MapWindow.h"
#include "lbs/RelayScheduleFile.h"
#include "map/images/ImageLists.h"
#include "storage/ClientId.h"
#include "storage/DataFolder.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "tools/AppKeyWindow.h"
#include "tools/LabelCommands.h"
#include "tools/RunningVersion.h"
#include "tools/UpdateCheck.h"
#include "transport/MqttWorker.h"
#include "views/FormCalendarList.h"
#include "views/FormSchedLbs.h"
#include "views/PaintPacer.h"
#include "views/RadioPacketsWindow.h"
#include "views/SummaryTable.h"

namespace nocturna::app {
namespace {

constexpr int kFastTickMs = 100;
constexpr int kSlowTickMs = 1000;
constexpr int kDesignWidth = 1101;
constexpr int kDesignHeight = 624;
constexpr int kDesignLeftWidth = 760;
constexpr int kDesignGraphHeight = 140;
constexpr int kMinGraphHeight = 80;
// The graph shows reception levels: its bottom is -128 dBm, its full height 0 dBm.
constexpr std::int32_t kGraphRange = 128;
constexpr int kSmallestGraphHeight = 40;
constexpr std::string_view kProgramLogFile = "Nocturna.log";
// The version history; the build puts it beside the program.
constexpr std::string_view kVersionHistoryFile = "ReadMe.txt";

TFastIniFile& Store() {
    return *Settings();
}

// The graph's background is the window colour of the style in use.
Colour ThemeWindowColour() {
    return views::FromQColor(QApplication::palette().color(QPalette::Window));
}

Colour ColourOf(const Rgb& mark) {
    return static_cast<Colour>(mark.red) | static_cast<Colour>(mark.green) << 8 |
           static_cast<Colour>(mark.blue) << 16;
}

}  // namespace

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
        CloseSequence();
    }
}

void TFormMainMQTT::BuildLayout() {
    leftPanel_ = new QWidget(this);
    menus_ = new MainMenus(*this, leftPanel_, [this](const QString& name) { ApplyTheme(name); });
    devices_ =
        new DevicePanel(leftPanel_, [this](const QString& text) { status_->SetText(3, text); });
    debug_ = new DebugPanel(leftPanel_);
    graph_ = new views::TFrameGraph(leftPanel_, clock_);
    graph_->setMinimumHeight(kSmallestGraphHeight);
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
    status_ = new MainStatusBar(this, [this] { ShowStatistics(); });
    setStatusBar(status_);
    packets_ = new PacketWindows(this);

    new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_S), this,
                  [this] { devices_->RevealSerialChange(); });
}

void TFormMainMQTT::Create() {
    dataFolder_ = nocturna::DataFolder(settings::kDataFolderName, options_.dataDir);
    OpenSettings(dataFolder_, settings::kSettingsFile);
    TFastIniFile& store = Store();

    profile_.emplace(options_.profileFile.empty() ? ProgramFolder() / LIMITATIONS::kFileName
                                                  : options_.profileFile);
    setWindowTitle(Q(ApplySiteProfile(*profile_, store, kOwnCaption)));

    // Themes are the window styles of the toolkit; the stored keys are kept as they are
    // unless the operator picks one.
    skinDir_ = Read(store, settings::kSkinDir);
    skinName_ = Read(store, settings::kSkinName);
    if (!skinName_.empty() && QStyleFactory::keys().contains(Q(skinName_), Qt::CaseInsensitive)) {
        QApplication::setStyle(Q(skinName_));
    }

    imageSets_ = std::make_unique<IMAGE_LISTS>(dataFolder_);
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
    core_->sinks.debug = this;
    core_->sinks.signal = this;
    core_->sinks.unitList = devices_;
    core_->sinks.status = this;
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

    menus_->mqttLog->setChecked(core_->connection.MqttLogOn());
    menus_->debugPanel->setChecked(Read(store, settings::kDebugPanel));
    ApplyDebugPanelLayout();
    menus_->stationTopics->setChecked(core_->connection.StationTopicsOn());
    const bool logBus = Read(store, settings::kLogBus);
    menus_->detailedLog->setChecked(logBus);
    SetRegistryLogging(logBus);
    menus_->topicsInLog->setChecked(core_->linkSettings.logTopics);

    const auto seed =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    EnsureClientId(store, SystemHostName(), seed);
    SetUpGraph(store);

    menus_->syncTime->setChecked(core_->linkSettings.syncTime);
    menus_->period->setChecked(core_->linkSettings.busPeriodEnable);
    menus_->deleteDoneJobs->setChecked(core_->jobs.DeletesDoneJobs());
    core_->modeSets.Load(core_->ModeSetFile());
    ConnectMenus();
    ConnectJobMenu();
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kRestoreWindowsEvent)));
}

void TFormMainMQTT::SetUpGraph(const TFastIniFile& store) {
    graph_->SetRange(kGraphRange);
    graph_->LoadSettings(store, settings::kGraph);
    // Bars suit single packets best, whatever the last run left.
    graph_->SetKind(views::GraphKind::VerticalLines);
    graph_->SetLabelText(
        [](std::int32_t value) { return QString("%1 дБм").arg(value - kGraphRange); });
    graph_->SetBackgroundColour(ThemeWindowColour());
    graph_->SetMouseHandlers(
        [this](int column) { status_->ShowReadout("Время: " + graph_->TimeReadout(column)); },
        [this](int column) {
            status_->ShowReadout("Расстояние: " + graph_->DistanceReadout(column));
        });
}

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
    connect(m.openFolder, &QAction::triggered, this, &TFormMainMQTT::OpenDataFolder);
    connect(m.exit, &QAction::triggered, this, &QWidget::close);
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
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        ShowMessage(this, "Не удалось открыть папку программы в файловом менеджере:\n" + folder,
                    "Ошибка", MessageKind::Error);
    }
}

void TFormMainMQTT::ShowVersionInfo() {
    const std::filesystem::path file = ProgramFolder() / kVersionHistoryFile;
    if (ShowTextView("Информация о версиях", file) == nullptr) {
        ShowMessage(this, "Нет файла с историей версий:\n" + Q(file.string()), "Ошибка",
                    MessageKind::Error);
    }
}

void TFormMainMQTT::ConnectJobMenu() {
    MainMenus& m = *menus_;
    connect(m.deleteDoneJobs, &QAction::triggered, this, [this] {
        core_->jobs.ToggleDeleteDone();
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
    const TextPrompt asked = prompt(Store());
    if (const auto entry = AskText(this, Q(asked.caption), Q(asked.prompt), Q(asked.initial))) {
        if (Settings() != nullptr) {
            apply(Store(), S(*entry));
        }
    }
}

void TFormMainMQTT::AddDebugLine(std::string_view line) {
    if (menus_->debugPanel->isChecked()) {
        debug_->AddLine(Q(line));
    }
    if (log_) {
        log_->WriteLine(line);
    }
}

void TFormMainMQTT::AddSignalSample(int value, std::optional<Rgb> mark) {
    graph_->AddSample(value, mark ? ColourOf(*mark) : views::kNoOwnColour);
    packetSeen_ = true;
}

void TFormMainMQTT::SetStatusText(int field, std::string_view text) {
    status_->SetText(field, Q(text));
}

void TFormMainMQTT::SetButtonImage(ConnectButtonImage image) {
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
    devices_->RefreshAge();
    core_->connection.UpdateCounterStatus();
}

void TFormMainMQTT::ApplyDebugPanelLayout() {
    const bool shown = menus_->debugPanel->isChecked();
    debug_->Clear();
    debug_->setVisible(shown);
    if (shown) {
        const int rest =
            std::max(centralWidget()->height() - menus_->ToolBar()->height() - devices_->height(),
                     kMinGraphHeight);
        const int graph = rest / 2;
        lowerSplitter_->setSizes({rest - graph, graph});
    }
}

bool TFormMainMQTT::event(QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(kRestoreWindowsEvent)) {
        RestoreWindows();
        event->accept();
        return true;
    }
    return QMainWindow::event(event);
}

void TFormMainMQTT::RestoreWindows() {
    TFastIniFile& store = Store();
    if (Read(store, settings::kMapVisible)) {
        OpenMapWindow();
    }
    if (Read(store, settings::kFormJoinOpen)) {
        packets_->OpenJoinMessages();
    }
    if (Read(store, settings::kFormBusTableOpen)) {
        OpenSummaryTable();
    }
    if (Read(store, settings::kFormLbsOpen)) {
        OpenStationWindow();
    }
    if (Read(store, settings::kFormSendPacketsOpen)) {
        packets_->OpenSentPackets();
    }
    packets_->RestoreRadioPackets(store);
}

void TFormMainMQTT::RemovePacketWindow(views::TFormRadioPackets* window) {
    packets_->RemovePacketWindow(window);
}

void TFormMainMQTT::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_ || !core_) {
        return;
    }
    shown_ = true;
    LoadFormPlacement(*this);
    const int left = ReadOr(Store(), settings::kMainPanelLeft, kDesignLeftWidth);
    mainSplitter_->setSizes({left, std::max(width() - left, 1)});
    ApplyDebugPanelLayout();
    core_->connection.Connect();
    devices_->ClearDetails();
}

void TFormMainMQTT::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    CloseSequence();
    event->accept();
    if (options_.onClosed) {
        options_.onClosed();
    }
}

bool TFormMainMQTT::CloseQuery() {
    Write(Store(), settings::kMapVisible, map_ != nullptr);
    if (map_) {
        // The map asks about its unsaved changes and may stay open.
        map_->close();
    }
    return map_ == nullptr;
}

void TFormMainMQTT::CloseSequence() {
    closed_ = true;
    fastTimer_.stop();
    slowTimer_.stop();
    TFastIniFile& store = Store();
    // No broker traffic may reach a window that is going away: the worker ends first.
    core_->connection.Disconnect();
    core_->jobs.Clear();
    Write(store, settings::kMainPanelLeft, leftPanel_->width());
    log_->WriteLine("Завершение приложения");
    closing_ = true;
    Write(store, settings::kDebugPanel, menus_->debugPanel->isChecked());
    Write(store, settings::kFormJoinOpen, packets_->CloseJoinMessages());
    Write(store, settings::kFormBusTableOpen, summaryTable_ != nullptr);
    if (summaryTable_) {
        summaryTable_->close();
    }
    Write(store, settings::kFormLbsOpen, stationWindow_ != nullptr);
    if (stationWindow_) {
        stationWindow_->close();
    }
    Write(store, settings::kFormSendPacketsOpen, packets_->CloseSentPackets());
    packets_->CloseRadioPackets(store);
    if (mqttLogWindow_) {
        mqttLogWindow_->close();
    }
    if (modeSetWindow_) {
        modeSetWindow_->close();
    }
    calendars_->CloseAll();
    SaveFormPlacement(*this);
    Write(store, settings::kSkinName, skinName_);
    Write(store, settings::kSkinDir, skinDir_);
    core_->connection.SaveOnClose();
    graph_->SaveSettings(store, settings::kGraph);
    SaveLinkSettings(store, core_->linkSettings);
    core_->modeSets.Save(core_->ModeSetFile());

    // A window destroyed without being closed takes its map along.
    if (map_) {
        delete map_.data();
    }
    // The registry writes every unit's schedule file as the core goes.
    core_->sinks = LinkSinks{};
    core_->sinks.debug = this;
    devices_->Attach(nullptr, nullptr);
    packets_->Attach(nullptr);
    jobArea_->SetQueue(nullptr);
    core_->scheduleStorage.SetEditors(nullptr);
    calendars_.reset();
    core_.reset();
    CloseSettings();
    log_.reset();
}

std::unique_ptr<views::TFormSchedLbs> TFormMainMQTT::MakeRelayScheduleWindow(
    LORA_BASE_STATION& station, int relay) {
    return std::make_unique<views::TFormSchedLbs>(
        this, views::TFormSchedLbs::Context{
                  .session = {station, relay, dataFolder_, core_->stationPublisher,
                              core_->stationPublisher, QDate::currentDate().year()},
                  .replySlot = &core_->stationSinks.scheduleReply,
                  .debugLine = [this](std::string_view line) { AddDebugLine(line); },
              });
}

bool TFormMainMQTT::OpenRelaySchedule(LORA_BASE_STATION& station, int relay) {
    const std::unique_ptr<views::TFormSchedLbs> window = MakeRelayScheduleWindow(station, relay);
    window->exec();
    const bool modified = window->Modified();
    if (modified) {
        LoadRelaySchedule(window->Session().FilePath(),
                          station.schedules[static_cast<std::size_t>(relay - 1)]);
    }
    return modified;
}

void TFormMainMQTT::ShowStatistics() {
    if (!core_) {
        return;
    }
    if (const auto text = core_->connection.StatisticsText()) {
        ShowMessage(this, Q(*text), Q(kStatisticsTitle));
    }
}

void TFormMainMQTT::ToggleMqttLog() {
    ConnectionControl& connection = core_->connection;
    bool confirmed = true;
    if (connection.MqttLogNeedsConfirmation()) {
        confirmed = Confirm(this, Q(kMqttLogWarningText), Q(kMqttLogWarningTitle));
    }
    if (core_) {
        core_->connection.ToggleMqttLog(confirmed);
        menus_->mqttLog->setChecked(core_->connection.MqttLogOn());
    }
}

void TFormMainMQTT::ViewMqttLog() {
    if (!core_->connection.Connected()) {
        return;
    }
    if (!core_->connection.MqttLogOn()) {
        ShowMessage(this, "Протокол работы клиента MQTT не включён...", "Ошибка",
                    MessageKind::Error);
        return;
    }
    ShowTextView("Протокол работы клиента MQTT", dataFolder_ / kMqttLogFileName);
}

void TFormMainMQTT::ClearMqttLog() {
    TThreadMQTT* worker = CurrentMqttWorker();
    if (worker == nullptr || !worker->Client().IsLogging()) {
        return;
    }
    const std::filesystem::path file = dataFolder_ / kMqttLogFileName;
    worker->Client().StopLog();
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    worker->Client().StartLog(file);
}

void TFormMainMQTT::OpenSetup() {
    TFormSetup setup(this, Store(), secrets_, *profile_);
    if (setup.exec() == QDialog::Accepted && core_) {
        core_->ReloadConnectionSettings();
        core_->connection.Connect();
    }
}

void TFormMainMQTT::OpenKeyGenerator() {
    tools::TFormAppKey window(this, Store(), secrets_);
    window.exec();
}

void TFormMainMQTT::SetUpUpdateCheck() {
    const bool configured = !Read(Store(), settings::kUpdateServer).empty();
    menus_->checkUpdate->setEnabled(configured);
    menus_->checkUpdate->setText(configured ? QString("Проверить обновление ...")
                                            : QString("Проверить обновление (сервер не задан)"));
}

void TFormMainMQTT::CheckForUpdate() {
    const std::optional<tools::UpdateSource> source = tools::MakeUpdateSource(
        Read(Store(), settings::kUpdateServer), Read(Store(), settings::kUpdatePackage));
    // One check at a time; a second request while one runs changes nothing.
    if (!source || updateCheck_) {
        return;
    }
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
    }
    tools::UpdateCheck::Hooks hooks;
    hooks.message = [this](const QString& text, const QString& title) {
        ShowMessage(this, text, title,
                    title == "Ошибка" ? MessageKind::Error : MessageKind::Information);
    };
    hooks.closeProgram = [this] { close(); };
    hooks.finished = [this] {
        if (updateCheck_) {
            updateCheck_->deleteLater();
        }
    };
    updateCheck_ =
        new tools::UpdateCheck(this, *network_, *source, Read(Store(), settings::kUpdatePublicKey),
                               tools::RunningVersion(), dataFolder_ / "Update", std::move(hooks));
    updateCheck_->Check();
}

void TFormMainMQTT::OpenPeriod() {
    PeriodDialog dialog(this, core_->linkSettings);
    dialog.exec();
    if (core_) {
        menus_->period->setChecked(core_->linkSettings.busPeriodEnable);
    }
}

void TFormMainMQTT::OpenModeSetWindow() {
    if (!modeSetWindow_) {
        modeSetWindow_ =
            new ModeSetWindow(this, core_->modeSets, [this] { modeSetWindow_ = nullptr; });
    }
    modeSetWindow_->show();
    modeSetWindow_->raise();
}

void TFormMainMQTT::OpenUnitMqttLog() {
    if (!mqttLogWindow_) {
        mqttLogWindow_ = new TFormMqttLog(this, clock_, [this] {
            if (core_) {
                core_->sinks.unitMqttLog = nullptr;
            }
            mqttLogWindow_ = nullptr;
        });
        core_->sinks.unitMqttLog = mqttLogWindow_;
    }
    mqttLogWindow_->show();
    mqttLogWindow_->raise();
}

void TFormMainMQTT::OpenSummaryTable(bool fresh) {
    if (!core_) {
        return;
    }
    if (fresh && summaryTable_) {
        summaryTable_->close();
    }
    if (summaryTable_) {
        summaryTable_->Refresh();
    } else {
        summaryTable_ = new views::TFormBusTable(
            core_->registry,
            views::TFormBusTable::Host{
                .now = [this] { return core_ ? core_->Now() : LocalSeconds{0}; },
                .selectUnit =
                    [this](std::uint32_t serial) { devices_->SelectUnitBySerial(serial); },
                .setTime =
                    [this](std::uint32_t serial) {
                        if (core_) {
                            if (BUS_LORA* unit = core_->registry.FindBySerial(serial)) {
                                core_->commands.SendSetTime(*unit);
                            }
                        }
                    },
                .onClosed = [this] { summaryTable_ = nullptr; },
            });
    }
    summaryTable_->showNormal();
    if (const BUS_LORA* unit = devices_->SelectedUnit()) {
        summaryTable_->SetCurrentSerial(unit->SerialNumber());
    }
    summaryTable_->raise();
    summaryTable_->activateWindow();
}

views::TFormBusTable* TFormMainMQTT::SummaryTable() const {
    return summaryTable_;
}

TFormMqttLog* TFormMainMQTT::UnitMqttLogWindow() const {
    return mqttLogWindow_;
}

ModeSetWindow* TFormMainMQTT::ModeSets() const {
    return modeSetWindow_;
}

void TFormMainMQTT::ApplyTheme(const QString& name) {
    QApplication::setStyle(name);
    skinName_ = S(name);
    graph_->SetBackgroundColour(ThemeWindowColour());
}

}  // namespace nocturna::app

namespace nocturna::app {

TFormMap* TFormMainMQTT::OpenMapWindow() {
    if (!core_) {
        return nullptr;
    }
    if (!map_) {
        map_ = new TFormMap(TFormMap::Host{
            .registry = core_->registry,
            .jobs = core_->jobs,
            .clock = clock_,
            .imageSets = *imageSets_,
            .dataFolder = dataFolder_,
            .scheduleEditors = calendars_.get(),
            .isKnownGateway = [this](std::string_view id) { return IsKnownGateway(id); },
            .showUnit = [this](const DevEui& devEui) { devices_->ShowUnitFromMap(devEui); },
            .debugLine = [this](std::string_view line) { AddDebugLine(line); },
            .onClosed =
                [this] {
                    if (core_) {
                        core_->sinks.map = nullptr;
                        core_->stationSinks.map = nullptr;
                    }
                    map_ = nullptr;
                },
        });
        core_->sinks.map = &map_->Routing();
        core_->stationSinks.map = &map_->Routing();
        // The station popup's "Базовая станция ...": this window at the clicked station.
        connect(map_->stationWindowItem, &QAction::triggered, this, [this] {
            if (map_ && map_->ClickedStation() != nullptr) {
                OpenStationWindowAt(map_->ClickedStation()->id);
            }
        });
    }
    map_->showNormal();
    map_->raise();
    map_->activateWindow();
    return map_;
}

TFormLbs* TFormMainMQTT::OpenStationWindow() {
    if (!core_) {
        return nullptr;
    }
    if (!stationWindow_) {
        stationWindow_ = new TFormLbs(TFormLbs::Host{
            .stations = core_->stations,
            .publisher = core_->stationPublisher,
            .mapLocation = [this](std::string_view upperId) -> std::string {
                return map_ ? map_->StationLocation(upperId) : std::string();
            },
            .addToMap =
                [this](std::string_view upperId) {
                    if (!map_) {
                        return false;
                    }
                    map_->AddStationFromStationWindow(upperId);
                    return true;
                },
            .openRelaySchedule = [this](LORA_BASE_STATION& station,
                                        int relay) { OpenRelaySchedule(station, relay); },
            .onClosed =
                [this] {
                    if (core_) {
                        core_->stationSinks.window = nullptr;
                    }
                    stationWindow_ = nullptr;
                },
        });
        core_->stationSinks.window = stationWindow_;
    }
    stationWindow_->showNormal();
    stationWindow_->raise();
    stationWindow_->activateWindow();
    return stationWindow_;
}

TFormLbs* TFormMainMQTT::OpenStationWindowAt(std::string_view id) {
    TFormLbs* window = OpenStationWindow();
    if (window != nullptr) {
        window->SelectStation(id);
    }
    return window;
}

TFormLbs* TFormMainMQTT::StationWindow() const {
    return stationWindow_;
}

TFormMap* TFormMainMQTT::MapWindow() const {
    return map_;
}

bool TFormMainMQTT::IsKnownGateway(std::string_view id) const {
    return core_ && (core_->stations.IsOnLine(id) || core_->registry.HasGateway(id));
}

void TFormMainMQTT::AddUnitToMap(const DevEui& devEui) {
    if (TFormMap* map = OpenMapWindow()) {
        map->AddUnit(devEui);
    }
}

void TFormMainMQTT::AddAllUnitsToMap() {
    if (!core_ || core_->registry.Count() == 0) {
        return;
    }
    if (TFormMap* map = OpenMapWindow()) {
        std::vector<DevEui> units;
        units.reserve(core_->registry.Count());
        for (std::size_t i = 0; i < core_->registry.Count(); ++i) {
            units.push_back(core_->registry.Item(i)->devEui);
        }
        map->AddUnits(units);
    }
}

void TFormMainMQTT::ShowUnitOnMap(const DevEui& devEui) {
    if (map_) {
        map_->ShowUnit(devEui);
    }
}

void TFormMainMQTT::AddStationToMap(std::string_view id) {
    if (TFormMap* map = OpenMapWindow()) {
        map->AddStation(id);
    }
}

}  // namespace nocturna::app
