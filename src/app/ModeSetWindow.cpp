#include "app/ModeSetWindow.h"

#include <algorithm>
#include <set>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/FormPlacement.h"
#include "app/NumberDialog.h"
#include "app/QtText.h"
#include "app/TextDialog.h"
#include "device/BusLora.h"
#include "storage/NumberText.h"

namespace nocturna::app {
namespace {

constexpr int kColumns = 6;
constexpr std::array<const char*, kColumns> kHeaders = {"  №пп  ", "S/N",       "Режим",
                                                        "Димм.",   "Фото Вкл.", "Фото Выкл."};
constexpr std::array<const char*, kColumns> kWidthSamples = {
    "  99999  ", "  99999  ", "  Расписание  ", "  Димм  ", "  Фото Вкл.  ", "  Фото Выкл.  "};

std::uint8_t LowByte(const QLineEdit* edit) {
    return nocturna::LowByte(ParseLeadingInt(S(edit->text())));
}

}  // namespace

ModeSetWindow::ModeSetWindow(QWidget* owner, BUS_SET_MODE_LIST& modeSets,
                             std::function<void()> onClosed)
    : QWidget(owner, Qt::Window), modeSets_(modeSets), onClosed_(std::move(onClosed)) {
    setObjectName("FormSetMode");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Установка режимов БУС");
    resize(720, 460);

    auto* top = new QLabel(
        "У БУС, добавленных в списке ниже, будет автоматически изменён режим работы на  указанный",
        this);
    top->setWordWrap(true);

    grid_ = new QTableWidget(0, kColumns, this);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->verticalHeader()->hide();
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    const QFontMetrics metrics(grid_->font());
    for (int column = 0; column < kColumns; ++column) {
        grid_->setHorizontalHeaderItem(column, new QTableWidgetItem(kHeaders[column]));
        grid_->setColumnWidth(column, metrics.horizontalAdvance(kWidthSamples[column]));
    }
    connect(grid_, &QTableWidget::customContextMenuRequested, this, &ModeSetWindow::ShowMenu);
    connect(grid_, &QTableWidget::itemSelectionChanged, this, &ModeSetWindow::ShowEntry);

    auto* add = new QPushButton("Добавить", this);
    auto* group = new QPushButton("Добавить группу", this);
    auto* remove = new QPushButton("Удалить", this);
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Отмена", this);
    connect(add, &QPushButton::clicked, this, &ModeSetWindow::AskAdd);
    connect(group, &QPushButton::clicked, this, &ModeSetWindow::AskGroup);
    connect(remove, &QPushButton::clicked, this, &ModeSetWindow::DeleteSelected);
    connect(ok, &QPushButton::clicked, this, [this] {
        Apply();
        close();
    });
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    new QShortcut(QKeySequence(Qt::Key_Insert), this, [this] { AskAdd(); });
    new QShortcut(QKeySequence(Qt::Key_Delete), this, [this] { DeleteSelected(); });

    auto* editor = new QWidget(this);
    BuildEditor(editor);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(group);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* middle = new QHBoxLayout;
    middle->addWidget(grid_, 1);
    middle->addWidget(editor);
    auto* statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    for (QLabel*& label : status_) {
        label = new QLabel(statusBar);
        statusBar->addWidget(label, 1);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    layout->addWidget(statusBar);
}

void ModeSetWindow::BuildEditor(QWidget* parent) {
    auto* modeBox = new QGroupBox("Режим", parent);
    modes_ = new QButtonGroup(parent);
    auto* modeLayout = new QVBoxLayout(modeBox);
    const std::array<const char*, 3> names = {"Расписание", "Фотодатчик", "Ручной"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* button = new QRadioButton(names[i], modeBox);
        modes_->addButton(button, static_cast<int>(i));
        modeLayout->addWidget(button);
    }
    dimmingGroup_ = new QGroupBox("Диммирование", parent);
    dimming_ = new QLineEdit(dimmingGroup_);
    (new QHBoxLayout(dimmingGroup_))->addWidget(dimming_);
    photoGroup_ = new QGroupBox("Фотодатчик", parent);
    levelOn_ = new QLineEdit(photoGroup_);
    levelOff_ = new QLineEdit(photoGroup_);
    auto* photoLayout = new QVBoxLayout(photoGroup_);
    photoLayout->addWidget(new QLabel("Ур. вкл.", photoGroup_));
    photoLayout->addWidget(levelOn_);
    photoLayout->addWidget(new QLabel("Ур. выкл.", photoGroup_));
    photoLayout->addWidget(levelOff_);

    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(modeBox);
    layout->addWidget(dimmingGroup_);
    layout->addWidget(photoGroup_);
    layout->addStretch(1);
    parent->setFixedWidth(170);

    connect(modes_, &QButtonGroup::idClicked, this, [this] { EditorChanged(); });
    for (QLineEdit* edit : {dimming_, levelOn_, levelOff_}) {
        connect(edit, &QLineEdit::textEdited, this, [this] { EditorChanged(); });
    }
    ShowEditorGroups(-1);
}

void ModeSetWindow::showEvent(QShowEvent* event) {
    if (!placed_) {
        placed_ = true;
        LoadFormPlacement(*this);
        working_.CopyFrom(modeSets_);
        Refill({});
    }
    QWidget::showEvent(event);
}

void ModeSetWindow::closeEvent(QCloseEvent* event) {
    SaveFormPlacement(*this);
    if (onClosed_) {
        onClosed_();
    }
    QWidget::closeEvent(event);
}

void ModeSetWindow::Refill(const std::vector<std::int32_t>& selectSerials) {
    working_.SortBySerial();
    const int current = grid_->currentRow();
    const std::set<std::int32_t> wanted(selectSerials.begin(), selectSerials.end());
    filling_ = true;
    grid_->clearSelection();
    grid_->setRowCount(static_cast<int>(working_.Count()));
    std::array<int, 3> perMode{};
    for (std::size_t i = 0; i < working_.Count(); ++i) {
        const ModeSetEntry& entry = *working_.Item(i);
        const bool photo = entry.mode == 1;
        const bool dimmed = entry.mode == 1 || entry.mode == 2;
        const std::array<QString, kColumns> cells = {
            QString::number(i + 1),
            QString::number(entry.serial),
            Q(ModeName(entry.mode)),
            dimmed ? QString::number(entry.dimming) : QString(),
            photo ? QString::number(entry.levelOn) : QString(),
            photo ? QString::number(entry.levelOff) : QString()};
        const int row = static_cast<int>(i);
        for (int column = 0; column < kColumns; ++column) {
            grid_->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
        if (entry.mode >= 0 && entry.mode < 3) {
            ++perMode[static_cast<std::size_t>(entry.mode)];
        }
    }
    int firstSelected = -1;
    for (std::size_t i = 0; i < working_.Count(); ++i) {
        if (wanted.contains(working_.Item(i)->serial)) {
            const int row = static_cast<int>(i);
            grid_->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, kColumns - 1), true);
            if (firstSelected < 0) {
                firstSelected = row;
            }
        }
    }
    const int rows = grid_->rowCount();
    const int target = firstSelected >= 0 ? firstSelected : std::min(current, rows - 1);
    if (target >= 0) {
        grid_->setCurrentCell(target, 0, QItemSelectionModel::NoUpdate);
        if (wanted.empty()) {
            grid_->selectRow(target);
        }
    }
    filling_ = false;
    status_[0]->setText("ВСЕГО БУС: " + QString::number(working_.Count()));
    status_[1]->setText("Расписание: " + QString::number(perMode[0]));
    status_[2]->setText("Фотодатчик: " + QString::number(perMode[1]));
    status_[3]->setText("Ручной: " + QString::number(perMode[2]));
    ShowEntry();
}

std::vector<std::int32_t> ModeSetWindow::SelectedSerials() const {
    std::vector<std::int32_t> serials;
    for (const QModelIndex& index : grid_->selectionModel()->selectedRows()) {
        if (const ModeSetEntry* entry = working_.Item(static_cast<std::size_t>(index.row()))) {
            serials.push_back(entry->serial);
        }
    }
    return serials;
}

void ModeSetWindow::ShowEntry() {
    if (filling_) {
        return;
    }
    const ModeSetEntry* entry = working_.Item(static_cast<std::size_t>(grid_->currentRow()));
    if (entry == nullptr) {
        ShowEditorGroups(-1);
        return;
    }
    filling_ = true;
    if (QAbstractButton* button = modes_->button(entry->mode)) {
        button->setChecked(true);
    }
    dimming_->setText(QString::number(entry->dimming));
    levelOn_->setText(QString::number(entry->levelOn));
    levelOff_->setText(QString::number(entry->levelOff));
    ShowEditorGroups(entry->mode);
    filling_ = false;
}

void ModeSetWindow::ShowEditorGroups(int mode) {
    dimmingGroup_->setVisible(mode == 1 || mode == 2);
    photoGroup_->setVisible(mode == 1);
}

void ModeSetWindow::EditorChanged() {
    if (filling_) {
        return;
    }
    const std::vector<std::int32_t> serials = SelectedSerials();
    const int mode = modes_->checkedId();
    for (const std::int32_t serial : serials) {
        const auto index = working_.IndexOfSerial(serial);
        ModeSetEntry* entry = working_.Item(static_cast<std::size_t>(index));
        if (entry == nullptr) {
            continue;
        }
        if (mode >= 0) {
            entry->mode = mode;
        }
        entry->dimming = LowByte(dimming_);
        entry->levelOn = LowByte(levelOn_);
        entry->levelOff = LowByte(levelOff_);
    }
    ShowEditorGroups(mode);
    const int current = grid_->currentRow();
    Refill(serials);
    if (current >= 0 && current < grid_->rowCount()) {
        grid_->setCurrentCell(current, 0, QItemSelectionModel::NoUpdate);
    }
}

void ModeSetWindow::AddSerial(std::int32_t serial) {
    if (working_.IndexOfSerial(serial) < 0) {
        ModeSetEntry entry;
        entry.serial = serial;
        working_.Put(entry);
    }
    Refill({serial});
}

bool ModeSetWindow::AddGroup(const QString& text) {
    const auto range = ParseSerialRange(S(text));
    if (!range) {
        return false;
    }
    std::vector<std::int32_t> added;
    for (std::int64_t serial = range->first; serial <= range->second; ++serial) {
        ModeSetEntry entry;
        entry.serial = static_cast<std::int32_t>(serial);
        working_.Put(entry);
        added.push_back(entry.serial);
    }
    Refill(added);
    return true;
}

void ModeSetWindow::DeleteSelected() {
    for (const std::int32_t serial : SelectedSerials()) {
        const auto index = working_.IndexOfSerial(serial);
        if (index >= 0) {
            working_.Delete(static_cast<std::size_t>(index));
        }
    }
    Refill({});
}

void ModeSetWindow::DeleteAll() {
    working_.Clear();
    Refill({});
}

void ModeSetWindow::SelectAllRows() {
    grid_->selectAll();
}

void ModeSetWindow::Apply() {
    modeSets_.CopyFrom(working_);
}

void ModeSetWindow::AskAdd() {
    if (const auto serial = AskSerial(this, "Добавление БУС")) {
        AddSerial(static_cast<std::int32_t>(*serial));
    }
}

void ModeSetWindow::AskGroup() {
    if (const auto text = AskText(this, "Добавить группу",
                                  "Введите группу номеров БУС (например: 5-26)", "1-10")) {
        AddGroup(*text);
    }
}

void ModeSetWindow::ShowMenu(const QPoint& position) {
    QMenu menu(this);
    menu.addAction("Добавить", this, &ModeSetWindow::AskAdd);
    menu.addAction("Добавить группу", this, &ModeSetWindow::AskGroup);
    menu.addSeparator();
    menu.addAction("Удалить", this, &ModeSetWindow::DeleteSelected);
    menu.addAction("Удалить все", this, &ModeSetWindow::DeleteAll);
    menu.addSeparator();
    menu.addAction("Выделить всё", this, &ModeSetWindow::SelectAllRows);
    menu.exec(grid_->viewport()->mapToGlobal(position));
}

}  // namespace nocturna::app
