/*
 * Edits a working copy of the mode-set list, taken on first show, sorted by serial and shown
 * through a ModeSetGrid; only "OK" copies it back. Every change of length or order goes through
 * Refill, which reloads the grid, restores a selection and updates the status counts and editor.
 * Mode and field edits write into every selected entry and only repaint values. filling_ keeps
 * selection changes made during a refill away from the editor. Closing saves placement and calls
 * the owner's hook, and the window then frees itself.
 */
#include "app/ModeSetWindow.h"

#include <algorithm>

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
#include <QTableView>
#include <QVBoxLayout>

#include "app/ModeSetGrid.h"
#include "device/BusLora.h"
#include "storage/NumberText.h"
#include "ui/FormPlacement.h"
#include "ui/MessageDialog.h"
#include "ui/NumberDialog.h"
#include "ui/QtText.h"
#include "ui/TextDialog.h"

namespace nocturna::app {
namespace {

constexpr int kColumns = ModeSetGrid::kColumns;
// Sample strings measured in the view's font set each column's starting width, so a column fits
// its widest expected text plus padding.
constexpr std::array<const char*, kColumns> kWidthSamples = {
    "  99999  ", "  99999  ", "  Расписание  ", "  Димм  ", "  Фото Вкл.  ", "  Фото Выкл.  "};

// Reads a field's leading integer and keeps its low byte, the range of the entry members the
// fields feed.
std::uint8_t LowByte(const QLineEdit* edit) {
    return nocturna::LowByte(ParseLeadingInt(S(edit->text())));
}

}  // namespace

ModeSetWindow::ModeSetWindow(QWidget* owner, BUS_SET_MODE_LIST& modeSets,
                             std::function<void()> onClosed)
    : QWidget(owner, Qt::Window), modeSets_(modeSets), onClosed_(std::move(onClosed)) {
    setObjectName("FormSetMode");
    // Freed on close; the owner learns of it through onClosed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Установка режимов БУС");
    resize(720, 460);

    auto* top = new QLabel(
        "У БУС, добавленных в списке ниже, будет автоматически изменён режим работы на  указанный",
        this);
    top->setWordWrap(true);

    // The model reads working_, not the program's list, so edits show before they are applied.
    grid_ = new ModeSetGrid(working_, this);
    view_ = new QTableView(this);
    view_->setModel(grid_);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->verticalHeader()->hide();
    // The view asks for a custom menu, and ShowMenu receives the click position in viewport
    // coordinates.
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    const QFontMetrics metrics(view_->font());
    for (int column = 0; column < kColumns; ++column) {
        view_->setColumnWidth(column, metrics.horizontalAdvance(kWidthSamples[column]));
    }
    connect(view_, &QTableView::customContextMenuRequested, this, &ModeSetWindow::ShowMenu);
    // Moving the current row reloads the editor from that entry.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ModeSetWindow::ShowEntry);

    auto* add = new QPushButton("Добавить", this);
    auto* group = new QPushButton("Добавить группу", this);
    auto* remove = new QPushButton("Удалить", this);
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Отмена", this);
    connect(add, &QPushButton::clicked, this, &ModeSetWindow::AskAdd);
    connect(group, &QPushButton::clicked, this, &ModeSetWindow::AskGroup);
    connect(remove, &QPushButton::clicked, this, &ModeSetWindow::DeleteSelected);
    // OK copies the working list back before closing. Cancel closes without it, leaving the
    // program's list as it was.
    connect(ok, &QPushButton::clicked, this, [this] {
        Apply();
        close();
    });
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    // Insert and Delete work anywhere in the window, like the add and remove buttons.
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
    middle->addWidget(view_, 1);
    middle->addWidget(editor);
    auto* statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    // Four labels with equal stretch: the total, then the counts for modes 0, 1 and 2.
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
    // Button ids 0, 1 and 2 are the mode values themselves. A click therefore hands ModeChosen the
    // mode, and ShowEntry checks the button matching an entry's mode.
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

    // idClicked comes only from a click, not from setChecked, so showing an entry does not write
    // its mode back.
    connect(modes_, &QButtonGroup::idClicked, this, &ModeSetWindow::ModeChosen);
    // Each field is paired with the entry member it writes, so one FieldFinished serves all three.
    const std::array<std::pair<QLineEdit*, std::uint8_t ModeSetEntry::*>, 3> fields = {
        {{dimming_, &ModeSetEntry::dimming},
         {levelOn_, &ModeSetEntry::levelOn},
         {levelOff_, &ModeSetEntry::levelOff}}};
    for (const auto& [edit, field] : fields) {
        // Init-captures: clang before 16 cannot capture a structured binding itself.
        connect(
            edit, &QLineEdit::editingFinished, this,
            [this, finished = edit, entryField = field] { FieldFinished(finished, entryField); });
    }
    // No entry is shown yet, so both number groups start hidden.
    ShowEditorGroups(-1);
}

ModeSetWindow::~ModeSetWindow() {
    // A field that has the focus reports the end of its editing while the children go;
    // by then the window is no longer there to take it.
    for (QLineEdit* edit : {dimming_, levelOn_, levelOff_}) {
        edit->blockSignals(true);
    }
}

void ModeSetWindow::showEvent(QShowEvent* event) {
    // The working copy and the placement are loaded on the first show only, so hiding and showing
    // again keeps unapplied edits.
    if (!placed_) {
        placed_ = true;
        LoadFormPlacement(*this);
        working_.CopyFrom(modeSets_);
        Refill({});
    }
    QWidget::showEvent(event);
}

void ModeSetWindow::closeEvent(QCloseEvent* event) {
    // The hook runs before the window is freed, so the owner drops its pointer in time.
    SaveFormPlacement(*this);
    if (onClosed_) {
        onClosed_();
    }
    QWidget::closeEvent(event);
}

void ModeSetWindow::Refill(const std::unordered_set<std::int32_t>& selectSerials) {
    // The current row is read before the sort and reset, which lose it, so the same position can
    // be kept when nothing new is selected.
    const int current = view_->currentIndex().row();
    working_.SortBySerial();
    // Current-row signals arrive during the reset and reselection, and filling_ makes ShowEntry
    // ignore them. The single ShowEntry below runs once the selection is final.
    filling_ = true;
    grid_->Reload();
    SelectRows(selectSerials, current);
    filling_ = false;
    UpdateStatus();
    ShowEntry();
}

void ModeSetWindow::SelectRows(const std::unordered_set<std::int32_t>& serials, int keepRow) {
    // One selection of row ranges, however many rows: the group's serials are neighbours in
    // the sorted list.
    QItemSelection selection;
    int firstSelected = -1;
    int runStart = -1;
    const int rows = grid_->rowCount();
    // The loop runs one row past the end so that a run reaching the last row is closed there,
    // where Item yields no entry. For example, in 5 rows with the wanted serials at rows 2 to 4, a
    // run starts at 2 and is closed as 2 to 4 at row 5.
    for (int row = 0; row <= rows; ++row) {
        const ModeSetEntry* entry = working_.Item(static_cast<std::size_t>(row));
        const bool wanted = entry != nullptr && serials.contains(entry->serial);
        if (wanted && runStart < 0) {
            runStart = row;
            firstSelected = firstSelected < 0 ? row : firstSelected;
        } else if (!wanted && runStart >= 0) {
            selection.select(grid_->index(runStart, 0), grid_->index(row - 1, kColumns - 1));
            runStart = -1;
        }
    }
    QItemSelectionModel* model = view_->selectionModel();
    // Without wanted rows the previous row stays current, pulled back to the last row if the list
    // shrank: keepRow 7 in a 5-row list gives row 4. An empty list or no previous row gives -1 and
    // no selection.
    const int target = firstSelected >= 0 ? firstSelected : std::min(keepRow, rows - 1);
    if (target < 0) {
        return;
    }
    // NoUpdate only moves the current index; the selection is set in one call below.
    model->setCurrentIndex(grid_->index(target, 0), QItemSelectionModel::NoUpdate);
    if (selection.isEmpty()) {
        // With nothing wanted, the current row alone is selected.
        selection.select(grid_->index(target, 0), grid_->index(target, kColumns - 1));
    }
    model->select(selection, QItemSelectionModel::ClearAndSelect);
}

void ModeSetWindow::UpdateStatus() {
    std::array<int, 3> perMode{};
    for (std::size_t i = 0; i < working_.Count(); ++i) {
        const std::int32_t mode = working_.Item(i)->mode;
        // Modes outside 0 to 2 count in the total only.
        if (mode >= 0 && mode < 3) {
            ++perMode[static_cast<std::size_t>(mode)];
        }
    }
    status_[0]->setText("ВСЕГО БУС: " + QString::number(working_.Count()));
    status_[1]->setText("Расписание: " + QString::number(perMode[0]));
    status_[2]->setText("Фотодатчик: " + QString::number(perMode[1]));
    status_[3]->setText("Ручной: " + QString::number(perMode[2]));
}

std::vector<ModeSetEntry*> ModeSetWindow::SelectedEntries() {
    std::vector<ModeSetEntry*> entries;
    // selectedRows lists a row only when all its columns are selected, which row selection ensures
    // here.
    for (const QModelIndex& index : view_->selectionModel()->selectedRows()) {
        if (ModeSetEntry* entry = working_.Item(static_cast<std::size_t>(index.row()))) {
            entries.push_back(entry);
        }
    }
    return entries;
}

void ModeSetWindow::ShowEntry() {
    if (filling_) {
        return;
    }
    const ModeSetEntry* entry =
        working_.Item(static_cast<std::size_t>(view_->currentIndex().row()));
    if (entry == nullptr) {
        ShowEditorGroups(-1);
        return;
    }
    // setText leaves the fields unmodified: showing an entry is not an edit.
    if (QAbstractButton* button = modes_->button(entry->mode)) {
        button->setChecked(true);
    }
    dimming_->setText(QString::number(entry->dimming));
    levelOn_->setText(QString::number(entry->levelOn));
    levelOff_->setText(QString::number(entry->levelOff));
    ShowEditorGroups(entry->mode);
}

void ModeSetWindow::ShowEditorGroups(int mode) {
    // Photosensor mode 1 shows both groups, and manual mode 2 shows only dimming. Schedule mode 0,
    // and -1 for no entry, hide both.
    dimmingGroup_->setVisible(mode == 1 || mode == 2);
    photoGroup_->setVisible(mode == 1);
}

void ModeSetWindow::ModeChosen(int mode) {
    // The mode goes into every selected row, not only the current one. Counts change, so the
    // status is redone, but order does not, so a value repaint is enough.
    for (ModeSetEntry* entry : SelectedEntries()) {
        entry->mode = mode;
    }
    ShowEditorGroups(mode);
    grid_->ValuesChanged();
    UpdateStatus();
}

void ModeSetWindow::FieldFinished(QLineEdit* edit, std::uint8_t ModeSetEntry::*field) {
    if (!edit->isModified()) {
        return;  // left without a change: nothing is written
    }
    // Writing the value back to the field clears its modified flag, so a second editingFinished
    // for the same text writes nothing.
    const std::uint8_t value = LowByte(edit);
    edit->setText(QString::number(value));  // "300" reads as 44 once the field is left
    for (ModeSetEntry* entry : SelectedEntries()) {
        entry->*field = value;
    }
    grid_->ValuesChanged();
}

void ModeSetWindow::AddSerial(std::int32_t serial) {
    // A serial already listed is not added twice, but it is still selected and made current.
    if (working_.IndexOfSerial(serial) < 0) {
        ModeSetEntry entry;
        entry.serial = serial;
        working_.Put(entry);
    }
    Refill({serial});
}

ModeSetWindow::GroupResult ModeSetWindow::AddGroup(const QString& text) {
    const auto range = ParseSerialRange(S(text));
    // A text that ParseSerialRange rejects adds nothing.
    if (!range) {
        return GroupResult::NotARange;
    }
    const std::int64_t first = range->first;
    const std::int64_t last = range->second;
    // The size is computed in 64 bits, so a wide range cannot overflow before the check. For
    // example, "5-26" gives 22 serials, "1-10000" is accepted and "1-10001" is TooLarge.
    if (last - first + 1 > kMaxGroupSize) {
        return GroupResult::TooLarge;
    }
    std::unordered_set<std::int32_t> added;
    // With first above last the loop adds nothing, and the result is still Added.
    for (std::int64_t serial = first; serial <= last; ++serial) {
        ModeSetEntry entry;
        entry.serial = static_cast<std::int32_t>(serial);
        working_.Put(entry);
        // Every serial of the range is selected afterwards, including ones already listed.
        added.insert(entry.serial);
    }
    Refill(added);
    return GroupResult::Added;
}

void ModeSetWindow::DeleteSelected() {
    // Serials are collected first because the entry pointers point into the list that
    // DeleteSerials changes.
    std::unordered_set<std::int32_t> serials;
    for (const ModeSetEntry* entry : SelectedEntries()) {
        serials.insert(entry->serial);
    }
    working_.DeleteSerials(serials);
    Refill({});
}

void ModeSetWindow::DeleteAll() {
    working_.Clear();
    Refill({});
}

void ModeSetWindow::SelectAllRows() {
    view_->selectAll();
}

void ModeSetWindow::Apply() {
    // The only place where the program's list changes.
    modeSets_.CopyFrom(working_);
}

void ModeSetWindow::AskAdd() {
    if (const auto serial = AskSerial(this, "Добавление БУС")) {
        // AskSerial's number is narrowed to the entry's 32-bit serial.
        AddSerial(static_cast<std::int32_t>(*serial));
    }
}

void ModeSetWindow::AskGroup() {
    const auto text =
        AskText(this, "Добавить группу", "Введите группу номеров БУС (например: 5-26)", "1-10");
    // A text that names no range is ignored silently; only an oversized group is reported.
    if (text && AddGroup(*text) == GroupResult::TooLarge) {
        ShowMessage(this,
                    QString("В группе не может быть больше %1 БУС.\nРазделите её на части.")
                        .arg(kMaxGroupSize),
                    "Внимание");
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
    // The menu runs modally at the click, mapped from viewport to screen coordinates.
    menu.exec(view_->viewport()->mapToGlobal(position));
}

}  // namespace nocturna::app
