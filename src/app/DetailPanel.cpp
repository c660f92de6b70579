/*
 * Shows one unit in the detail panel: a state block of caption/value pairs, tabbed pages of
 * command buttons and configuration fields, and a station column for the chosen reception. AddPair
 * and the build functions store each value label in values_ by its Value index. Refresh copies a
 * BUS_LORA's fields into those labels, scaling power, energy and frequency and hiding rows the
 * unit does not report. edited_ marks configuration fields the user has changed, and refreshes
 * skip them until the unit changes, Escape is pressed in the field, or the configuration is
 * written or cleared. Clear returns everything to the empty state with the pages hidden.
 */
#include "app/DetailPanel.h"

#include <algorithm>
#include <ctime>

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "device/Commands.h"
#include "device/SerNumLog.h"
#include "storage/TextCodecs.h"
#include "ui/Icons.h"
#include "ui/QtText.h"
#include "ui/SharedUi.h"

namespace nocturna::app {
namespace {

// Units whose reported type is 90 or more show the energy row. Lower types, or no type received
// yet, hide it.
constexpr int kEnergyTypeFrom = 90;
// Raw readings are multiplied by these scales: power by 0.1, so a raw 1234 shows as 123.4; energy
// by 0.001; frequency by 1e-6, so 868100000 shows as 868.100.
constexpr double kPowerScale = 0.1;
constexpr double kEnergyScale = 0.001;
constexpr double kFrequencyScale = 1e-6;
// Every value label starts with this text. A gateway label holding it counts as no gateway when
// the station action is enabled.
constexpr char kPlaceholder[] = "---";
// A value label asks for no more than this much width, whatever it shows: a long text (the
// climate line, a DevEUI) must not widen the left panel at the job panel's expense.
constexpr int kValueMinWidth = 24;
// The station column's values are shown whole, so their labels keep room for a frequency
// in MHz and the 16 hex digits of a DevEUI or a gateway ID (some of them letters).
constexpr char kFrequencySample[] = "000.000";
// Used only to measure width. Letters are included because they are usually wider than digits.
constexpr char kHexSample[] = "0000000000ABCDEF";

template <typename T>
QString ReportedText(const Reported<T>& value) {
    return value.received ? QString::number(value.value) : QString();
}

void ClearChoice(QButtonGroup* group) {
    // An exclusive group will not let its checked button be unchecked, so exclusivity is lifted
    // while clearing and then restored.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) {
        button->setChecked(false);
    }
    group->setExclusive(true);
}

void Choose(QButtonGroup* group, int id) {
    // An id with no button clears the group instead of leaving a stale choice, for example a start
    // mode of 3 when only ids 0 to 2 exist.
    if (QAbstractButton* button = group->button(id)) {
        button->setChecked(true);
    } else {
        ClearChoice(group);
    }
}

QPushButton* Button(QWidget* parent, const QString& text, const QString& hint = {}) {
    auto* button = new QPushButton(text, parent);
    if (!hint.isEmpty()) {
        button->setToolTip(hint);
    }
    return button;
}

}  // namespace

DetailPanel::DetailPanel(QWidget* parent) : QWidget(parent) {
    stationWindow_ = new QAction("Базовая станция ...", this);
    auto* middle = new QVBoxLayout;
    middle->addWidget(BuildStateBlock());
    pages_ = BuildPages();
    middle->addWidget(pages_);
    middle->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(middle, 1);
    layout->addWidget(BuildStationBlock());
    // Shown or hidden, the page control keeps its room: the panels below never move.
    QSizePolicy keepRoom = pages_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    pages_->setSizePolicy(keepRoom);
    // Every value label is created by the three build calls above, so each one gets the small
    // minimum.
    for (QLabel* label : values_) {
        label->setMinimumWidth(kValueMinWidth);
    }
    // Must come after the 24-pixel loop, which would otherwise overwrite these wider minima for
    // the three station labels.
    KeepRoomForStationValues();
    for (QLabel* label : values_) {
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is built for each request. The shared station action is enabled only when the
        // shown gateway is neither empty nor "---".
        connect(label, &QLabel::customContextMenuRequested, label, [this, label](const QPoint& at) {
            QMenu menu(label);
            QAction* copy = menu.addAction("Копировать");
            // The station's own window from its gateway ID.
            if (label == values_[kGateway]) {
                menu.addSeparator();
                const std::string gateway = ShownGateway();
                stationWindow_->setEnabled(!gateway.empty() && gateway != kPlaceholder);
                menu.addAction(stationWindow_);
            }
            // Only the copy action is handled here. The station action reports itself through
            // stationWindow_'s own triggered signal.
            if (menu.exec(label->mapToGlobal(at)) == copy) {
                CopyText(label->text());
            }
        });
    }
}

void DetailPanel::KeepRoomForStationValues() {
    for (const Value value : {kFrequency, kStationDevEui, kGateway}) {
        QLabel* label = values_[value];
        const QFontMetrics metrics = label->fontMetrics();
        const int text =
            metrics.horizontalAdvance(value == kFrequency ? kFrequencySample : kHexSample);
        const QMargins margins = label->contentsMargins();
        // Minimum width is the sample's advance plus the left and right contents margins plus the
        // label's margin on both sides.
        label->setMinimumWidth(text + margins.left() + margins.right() + 2 * label->margin());
    }
}

// Places the caption in column and the value in column + 1, spanning span columns, and records the
// value label in values_. The caption is returned so a row can be hidden later, as the energy row
// is.
QLabel* DetailPanel::AddPair(QGridLayout* grid, int row, const QString& caption, Value value,
                             int column, int span) {
    auto* captionLabel = new QLabel(caption, grid->parentWidget());
    auto* valueLabel = new QLabel(kPlaceholder, grid->parentWidget());
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(captionLabel, row, column);
    grid->addWidget(valueLabel, row, column + 1, 1, span);
    values_[value] = valueLabel;
    return captionLabel;
}

QWidget* DetailPanel::BuildStateBlock() {
    auto* box = new QGroupBox("Состояние", this);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(1);
    // Two columns of pairs, identity and radio on the left, the lamp's values on the right,
    // so the block and the page control below fit the panel's design height.
    constexpr int kLeft = 0;
    constexpr int kRight = 2;
    AddPair(grid, 0, "Серийный номер: ", kSerial, kLeft, 1);
    // The DevEUI has no caption; it sits beside the serial number across both right-hand columns.
    values_[kDevEui] = new QLabel(kPlaceholder, box);
    grid->addWidget(values_[kDevEui], 0, kRight, 1, 2);
    changeSerial_ = Button(box, "Изменить", "Изменить серийный номер БУС");
    changeSerial_->hide();
    grid->addWidget(changeSerial_, 0, 4);
    AddPair(grid, 1, "Тип:", kType, kLeft);
    AddPair(grid, 2, "Версия ПО:", kVersion, kLeft);
    AddPair(grid, 3, "Ошибка часов:", kClockError, kLeft);
    AddPair(grid, 4, "Пакетов:", kPackets, kLeft);
    AddPair(grid, 5, "Принят:", kAge, kLeft);
    AddPair(grid, 1, "Режим:", kMode, kRight);
    AddPair(grid, 2, "Диммирование:", kDimming, kRight);
    AddPair(grid, 3, "Напряжение, В:", kVoltage, kRight);
    AddPair(grid, 4, "Ток, мА:", kCurrent, kRight);
    AddPair(grid, 5, "Мощность, Вт:", kPower, kRight);
    energyCaption_ = AddPair(grid, 6, "Энергия сум., кВт*ч:", kEnergy, kRight);
    // The climate label carries its caption in its own text and spans all five columns. Refresh
    // replaces the whole text.
    values_[kClimate] = new QLabel("Температура:", box);
    grid->addWidget(values_[kClimate], 7, 0, 1, 5);
    // Only the value columns stretch; caption columns keep their natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return box;
}

QWidget* DetailPanel::BuildStationBlock() {
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(1);
    grid->addWidget(new QLabel("Доступен", box), 0, 0);
    lamp_ = new QLabel(box);
    grid->addWidget(lamp_, 0, 1);
    auto* heading = new QLabel("Базовые станции", box);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid->addWidget(heading, 1, 0, 1, 2);
    AddPair(grid, 2, "Приняли:", kStations);
    stationCombo_ = new QComboBox(box);
    stationCombo_->setToolTip("Выбрать базовую станцию");
    grid->addWidget(stationCombo_, 3, 0, 1, 2);
    AddPair(grid, 4, "Уровень БС, dBm:", kRssi);
    AddPair(grid, 5, "LoRa SNR, dB:", kSnr);
    AddPair(grid, 6, "Частота, МГц:", kFrequency);
    AddPair(grid, 7, "DataRate:", kDataRate);
    AddPair(grid, 8, "Авто DR:", kAdr);
    AddPair(grid, 9, "Порт:", kPort);
    AddPair(grid, 10, "devEUI:", kStationDevEui);
    AddPair(grid, 11, "mac:", kGateway);
    addStation_ = Button(box, "Добавить на карту", "Добавить БС на карту");
    // Starts disabled. Only ShowStation enables it, when an open map says the gateway is not on it
    // yet.
    addStation_->setEnabled(false);
    grid->addWidget(addStation_, 12, 0, 1, 2);
    grid->setRowStretch(13, 1);
    SetLamp(false);
    return box;
}

QTabWidget* DetailPanel::BuildPages() {
    auto* pages = new QTabWidget(this);

    auto* misc = new QWidget(pages);
    schedule_ = Button(misc, "Расписание ...");
    period_ = Button(misc, "Период ...");
    mode_ = Button(misc, "Режим ...");
    read_ = Button(misc, "Прочитать", "Прочитать данные");
    setTime_ = Button(misc, "Установить время");
    timeZone_ = Button(misc, "Временная зона ...");
    auto* miscGrid = new QGridLayout(misc);
    miscGrid->addWidget(schedule_, 0, 0);
    miscGrid->addWidget(period_, 0, 1);
    miscGrid->addWidget(mode_, 0, 2);
    miscGrid->addWidget(read_, 1, 0);
    miscGrid->addWidget(setTime_, 1, 1);
    miscGrid->addWidget(timeZone_, 1, 2);
    miscGrid->setRowStretch(2, 1);
    pages->addTab(misc, "Разное");

    auto* config = new QWidget(pages);
    configRead_ = Button(config, "Получить");
    configWrite_ = Button(config, "Записать");
    auto* interfaceBox = new QGroupBox("Интерфейс", config);
    interface_ = new QButtonGroup(config);
    auto* interfaceLayout = new QVBoxLayout(interfaceBox);
    for (const char* name : {"Moso", "Philips"}) {
        auto* button = new QRadioButton(name, interfaceBox);
        // Ids follow insertion order: Moso is 0 and Philips is 1. InterfaceChoice returns them,
        // and -1 when nothing is checked.
        interface_->addButton(button, static_cast<int>(interface_->buttons().size()));
        interfaceLayout->addWidget(button);
    }
    auto* startBox = new QGroupBox("Старт", config);
    start_ = new QButtonGroup(config);
    auto* startLayout = new QVBoxLayout(startBox);
    for (const char* name : {"Расписание", "Фотодатчик", "Ручной"}) {
        auto* button = new QRadioButton(name, startBox);
        // Ids 0 to 2 follow insertion order and are compared with the unit's start-mode byte in
        // ShowConfigField.
        start_->addButton(button, static_cast<int>(start_->buttons().size()));
        startLayout->addWidget(button);
    }
    auto* levels = new QGroupBox("Старт", config);
    levelOn_ = new QLineEdit(levels);
    levelOn_->setToolTip("Уровень порога включения фотодатчика  при старте");
    levelOff_ = new QLineEdit(levels);
    levelOff_->setToolTip("Уровень порога выключения фотодатчика  при старте");
    manualDimming_ = new QLineEdit(levels);
    manualDimming_->setToolTip(
        "Уровень диммирования ручного режима и режима по фотодатчику при старте");
    auto* levelGrid = new QGridLayout(levels);
    levelGrid->addWidget(new QLabel("ВКЛ", levels), 0, 0);
    levelGrid->addWidget(levelOn_, 0, 1);
    levelGrid->addWidget(new QLabel("ВЫКЛ", levels), 1, 0);
    levelGrid->addWidget(levelOff_, 1, 1);
    levelGrid->addWidget(new QLabel("Димм.", levels), 2, 0);
    levelGrid->addWidget(manualDimming_, 2, 1);
    auto* configButtons = new QVBoxLayout;
    configButtons->addWidget(configRead_);
    configButtons->addWidget(configWrite_);
    configButtons->addStretch(1);
    auto* configLayout = new QHBoxLayout(config);
    configLayout->addLayout(configButtons);
    configLayout->addWidget(interfaceBox);
    configLayout->addWidget(startBox);
    configLayout->addWidget(levels);
    pages->addTab(config, "Конфигурация");
    // Must follow the creation of the two groups and three line edits it connects.
    TrackConfigEdits();

    auto* photo = new QWidget(pages);
    values_[kPhotosensor] = new QLabel(photo);
    photoRead_ = Button(photo, "Получить");
    auto* photoLayout = new QHBoxLayout(photo);
    photoLayout->addWidget(new QLabel("Показания", photo));
    photoLayout->addWidget(values_[kPhotosensor]);
    photoLayout->addWidget(photoRead_);
    photoLayout->addStretch(1);
    pages->addTab(photo, "Фотодатчик");

    auto* update = new QWidget(pages);
    updateStart_ = Button(update, "Начать");
    updateResume_ = Button(update, "Продолжить");
    testError_ = Button(update, "Сделать error");
    testError_->hide();
    auto* updateLayout = new QHBoxLayout(update);
    updateLayout->addWidget(updateStart_);
    updateLayout->addWidget(updateResume_);
    updateLayout->addWidget(testError_);
    updateLayout->addStretch(1);
    pages->addTab(update, "Обновление ПО");
    return pages;
}

void DetailPanel::Refresh(const BUS_LORA& unit, const DetailContext& context) {
    // shownUnit_ is empty after Clear, so the first unit shown afterwards also resets the edit
    // marks.
    if (shownUnit_ != unit.devEui) {
        shownUnit_ = unit.devEui;
        edited_.fill(false);  // the edits were meant for the unit shown before
    }
    // The count is clamped to 0..kMaxReceptions, so a bad count can neither fill the combo past
    // the stored receptions nor go negative.
    const int receptions =
        std::clamp<int>(unit.receptionCount, 0, static_cast<int>(kMaxReceptions));
    // The combo is rebuilt on every refresh with signals blocked, so selection handlers do not
    // fire. The previous index survives only if the unit still has that many receptions; index 2
    // with 2 receptions becomes -1.
    const int remembered = std::max(stationCombo_->currentIndex(), 0);
    stationCombo_->blockSignals(true);
    stationCombo_->clear();
    for (int i = 1; i <= receptions; ++i) {
        stationCombo_->addItem(QString::number(i));
    }
    stationCombo_->setCurrentIndex(remembered < receptions ? remembered : -1);
    stationCombo_->blockSignals(false);
    values_[kStations]->setText(QString::number(receptions));

    values_[kSerial]->setText(QString::number(unit.SerialNumber()));
    values_[kDevEui]->setText(Q(unit.DevEUIText()));
    changeSerial_->setEnabled(true);
    pages_->show();

    const char separator = context.decimalSeparator;
    values_[kType]->setText(ReportedText(unit.type));
    values_[kMode]->setText(Q(unit.ModeText()));
    values_[kDimming]->setText(ReportedText(unit.dimming));
    values_[kVoltage]->setText(ReportedText(unit.voltage));
    values_[kCurrent]->setText(ReportedText(unit.current));
    values_[kPower]->setText(
        unit.power.received ? Q(FormatDecimal(unit.power.value * kPowerScale, "0.0", separator))
                            : QString());
    // The energy value is shown only when its row is visible and an energy reading has arrived.
    const bool energyRow = unit.type.received && unit.type.value >= kEnergyTypeFrom;
    energyCaption_->setVisible(energyRow);
    values_[kEnergy]->setVisible(energyRow);
    values_[kEnergy]->setText(
        energyRow && unit.energy.received
            ? Q(FormatDecimal(unit.energy.value * kEnergyScale, "0.0##", separator))
            : QString());
    values_[kClimate]->setVisible(unit.climate.received);
    values_[kClimate]->setText(unit.climate.received ? Q(unit.ClimateText(separator)) : QString());

    values_[kPhotosensor]->setText(ReportedText(unit.level));
    values_[kVersion]->setText(Q(unit.VersionText()));
    timeZone_->setVisible(unit.SupportsTimeZone());
    values_[kClockError]->setText(Q(unit.ClockErrorText(context.now)));

    // ShowStation reads the combo index just restored above, so it must come after the rebuild.
    ShowStation(unit, context);
    // Shows the console's packet count, followed by the frame counter in brackets.
    values_[kPackets]->setText(QString("%1 (БС:%2)").arg(unit.packetCount).arg(unit.frameCounter));
    values_[kFrequency]->setText(
        Q(FormatDecimal(unit.frequency * kFrequencyScale, "0.000", separator)));
    values_[kDataRate]->setText(QString::number(unit.dataRate));
    values_[kAdr]->setText(unit.adr ? "Да" : "Нет");
    values_[kPort]->setText(QString::number(unit.fPort));
    values_[kStationDevEui]->setText(Q(unit.DevEUIText()));

    RefreshAge(unit, context);
    ShowConfiguration(unit);
    // Both update buttons are hidden while the unit already has an update job.
    updateStart_->setVisible(!context.hasUpdateJob);
    updateResume_->setVisible(!context.hasUpdateJob);
}

void DetailPanel::ShowStation(const BUS_LORA& unit, const DetailContext& context) {
    const int chosen = stationCombo_->currentIndex();
    // With no chosen reception, or an index beyond the unit's count, the station values are
    // blanked and adding to the map is disabled.
    if (chosen < 0 || chosen >= unit.receptionCount) {
        values_[kRssi]->clear();
        values_[kSnr]->clear();
        values_[kGateway]->clear();
        addStation_->setEnabled(false);
        return;
    }
    const Reception& reception = unit.receptions[static_cast<std::size_t>(chosen)];
    values_[kRssi]->setText(Q(RssiText(reception.rssi)));
    values_[kSnr]->setText(Q(SnrText(reception.snr, context.decimalSeparator)));
    values_[kGateway]->setText(Q(GatewayText(reception.gateway)));
    // Only an open map decides; a closed one leaves the button as it was.
    if (context.mapHasStation) {
        if (const auto onMap = context.mapHasStation(GatewayText(reception.gateway))) {
            addStation_->setEnabled(!*onMap);
        }
    }
}

std::string DetailPanel::ShownGateway() const {
    // Trimmed label text. It is empty or "---" when no gateway is shown.
    return S(values_[kGateway]->text().trimmed());
}

void DetailPanel::RefreshAge(const BUS_LORA& unit, const DetailContext& context) {
    QString age = Q(unit.AgeText(context.now));
    if (unit.clockReportInterval != 0) {
        age += QString(" (%1 c)").arg(unit.clockReportInterval);
        values_[kAge]->setToolTip(QString("Период: %1 c").arg(unit.clockReportInterval));
    } else {
        values_[kAge]->setToolTip({});
    }
    values_[kAge]->setText(age);
    // The lamp is green only while the last packet is younger than busPeriod; an age equal to
    // busPeriod shows red.
    SetLamp(unit.SecondsSinceLastPacket(context.now) < context.busPeriod);
}

void DetailPanel::TrackConfigEdits() {
    connect(interface_, &QButtonGroup::idClicked, this,
            [this] { edited_[kInterfaceField] = true; });
    connect(start_, &QButtonGroup::idClicked, this, [this] { edited_[kStartField] = true; });
    const std::array<std::pair<QLineEdit*, ConfigField>, 3> edits = {
        {{levelOn_, kLevelOnField}, {levelOff_, kLevelOffField}, {manualDimming_, kDimmingField}}};
    for (const auto& [edit, field] : edits) {
        // An init-capture: clang before 16 cannot capture a structured binding itself.
        connect(edit, &QLineEdit::textEdited, this,
                [this, changed = field] { edited_[changed] = true; });
        // The panel filters key presses of each line edit so Escape can be caught in eventFilter.
        edit->installEventFilter(this);
    }
}

bool DetailPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape in an edited field puts the unit's value back.
        const std::array<std::pair<QObject*, ConfigField>, 3> edits = {
            {{levelOn_, kLevelOnField},
             {levelOff_, kLevelOffField},
             {manualDimming_, kDimmingField}}};
        for (const auto& [edit, field] : edits) {
            // Escape in an unedited field is not consumed and falls through to normal handling.
            if (edit == watched && edited_[field]) {
                edited_[field] = false;
                ShowConfigField(field);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DetailPanel::ShowConfiguration(const BUS_LORA& unit) {
    // The block is kept so that Escape can later restore a single field from it without a unit at
    // hand.
    shownConfig_ =
        unit.config.received ? std::optional<ConfigBlock>(unit.config.value) : std::nullopt;
    // Only fields without a pending edit are rewritten, so a refresh never wipes what the user is
    // typing.
    for (int field = 0; field < kConfigFieldCount; ++field) {
        if (!edited_[static_cast<std::size_t>(field)]) {
            ShowConfigField(static_cast<ConfigField>(field));
        }
    }
}

void DetailPanel::ShowConfigField(ConfigField field) {
    using namespace commands;
    const auto number = [this](std::size_t offset) {
        return shownConfig_ ? QString::number((*shownConfig_)[offset]) : QString();
    };
    switch (field) {
        case kInterfaceField:
            if (shownConfig_) {
                // The interface is a single bit of its byte, masked before being used as the
                // button id.
                Choose(interface_, (*shownConfig_)[kConfigInterfaceOffset] & kConfigInterfaceBit);
            } else {
                ClearChoice(interface_);
            }
            break;
        case kStartField:
            if (shownConfig_) {
                Choose(start_, (*shownConfig_)[kConfigStartModeOffset]);
            } else {
                ClearChoice(start_);
            }
            break;
        case kLevelOnField:
            levelOn_->setText(number(kConfigLevelOnOffset));
            break;
        case kLevelOffField:
            levelOff_->setText(number(kConfigLevelOffOffset));
            break;
        case kDimmingField:
            manualDimming_->setText(number(kConfigDimmingOffset));
            break;
        // The count value needs a case to keep the switch exhaustive; it has nothing to show.
        case kConfigFieldCount:
            break;
    }
}

void DetailPanel::ClearConfiguration() {
    edited_.fill(false);
    ClearChoice(interface_);
    ClearChoice(start_);
    levelOn_->clear();
    levelOff_->clear();
    manualDimming_->clear();
}

void DetailPanel::ConfigurationWritten() {
    // The fields keep the written values until the next Refresh fills them from the unit's
    // reported configuration.
    edited_.fill(false);
}

bool DetailPanel::ConfigurationEdited() const {
    return std::find(edited_.begin(), edited_.end(), true) != edited_.end();
}

void DetailPanel::MarkPhotosensorAsked() {
    // "?" marks a reading that was requested but not yet answered. The next Refresh replaces it
    // with the level, or with empty text when none was received.
    values_[kPhotosensor]->setText("?");
}

int DetailPanel::InterfaceChoice() const {
    return interface_->checkedId();
}

int DetailPanel::StartChoice() const {
    return start_->checkedId();
}

void DetailPanel::SetLamp(bool green) {
    lampGreen_ = green;
    lamp_->setPixmap(LampPixmap(green));
}

void DetailPanel::Clear() {
    // With shownUnit_ empty, the next Refresh treats any unit as new and drops the edit marks.
    shownUnit_.reset();
    shownConfig_.reset();
    changeSerial_->setEnabled(false);
    pages_->hide();
    for (QLabel* label : values_) {
        label->clear();
    }
    SetLamp(false);
    energyCaption_->hide();
    values_[kEnergy]->hide();
    values_[kClimate]->hide();
    timeZone_->hide();
    stationCombo_->clear();
    values_[kAge]->setToolTip({});
    ClearConfiguration();
    updateStart_->hide();
    updateResume_->hide();
}

QString DetailPanel::ReceivedText(const BUS_LORA& unit) {
    // lastPacketTime is taken as seconds since 1970 and broken down in UTC. tm_mon (0 to 11)
    // indexes the month names, and tm_year counts from 1900. Hours, minutes, seconds and the day
    // are zero-padded to two digits, so 8:05:03 shows as "08:05:03".
    const auto seconds = static_cast<std::time_t>(unit.lastPacketTime);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return QString("Принято в %1:%2:%3 %4 %5 %6")
        .arg(parts.tm_hour, 2, 10, QChar('0'))
        .arg(parts.tm_min, 2, 10, QChar('0'))
        .arg(parts.tm_sec, 2, 10, QChar('0'))
        .arg(parts.tm_mday, 2, 10, QChar('0'))
        .arg(Q(kShortMonthNames[static_cast<std::size_t>(parts.tm_mon)]))
        .arg(parts.tm_year + 1900);
}

}  // namespace nocturna::app
