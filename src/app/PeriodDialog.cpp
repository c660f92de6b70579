/*
 * Edits the program-wide reporting period, its percentage spread, the switch for setting the
 * period in units, and the list of excluded serials. The constructor builds the form from the
 * LinkSettings fields, and Load fills the list from the settings store's numbered list. Nothing
 * reaches LinkSettings or the store until accept(): it checks the period, writes the three fields
 * and saves the list in display order. The list is sorted numerically. An entry can be added
 * through the number dialog or the context menu, and a serial already listed is rejected and
 * selected instead.
 */
#include "app/PeriodDialog.h"

#include <string>

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "device/LinkSettings.h"
#include "storage/NumberText.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "ui/DialogButtons.h"
#include "ui/MessageDialog.h"
#include "ui/NumberDialog.h"
#include "ui/QtText.h"

namespace nocturna::app {
namespace {

// A typed period below this minimum is not used as given.
constexpr std::int32_t kMinPeriod = 30;
// The period that replaces one below the minimum. For example, "10" becomes 1800 while "45" stays
// 45.
constexpr std::int32_t kDefaultPeriod = 1800;

// An exclusion: a serial number, sorted as a number (7, 12, 100), not as text.
class SerialItem final : public QListWidgetItem {
  public:
    explicit SerialItem(std::uint32_t serial)
        : QListWidgetItem(QString::number(serial)), serial_(serial) {}

    // The sort comparison: two SerialItems compare by number, so 7 comes before 12 and 100 rather
    // than after them as text would order it. Any other item falls back to Qt's text comparison.
    bool operator<(const QListWidgetItem& other) const override {
        if (const auto* serial = dynamic_cast<const SerialItem*>(&other)) {
            return serial_ < serial->serial_;
        }
        return QListWidgetItem::operator<(other);
    }

  private:
    std::uint32_t serial_;
};

QListWidgetItem* NewEntry(QListWidget* list, std::uint32_t serial, bool ticked) {
    auto* item = new SerialItem(serial);
    // Adds a tick box to each entry; the tick state is saved with the serial.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    list->addItem(item);
    return item;
}

}  // namespace

PeriodDialog::PeriodDialog(QWidget* owner, LinkSettings& settings)
    : PlacedDialog(owner, "FormPeriod"), settings_(settings) {
    setWindowTitle("Период сообщений");
    enable_ = new QCheckBox("Устанавливать период сообщений в БУС", this);
    enable_->setChecked(settings_.busPeriodEnable);

    auto* group = new QGroupBox("Период посылки сообщений, [c]", this);
    period_ = new QLineEdit(QString::number(settings_.busPeriod), group);
    procent_ = new QLineEdit(QString::number(settings_.busProcent), group);
    period_->setMaximumWidth(90);
    procent_->setMaximumWidth(50);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(period_);
    auto* signs = new QVBoxLayout;
    signs->setSpacing(0);
    signs->addWidget(new QLabel("+", group));
    signs->addWidget(new QLabel("-", group));
    groupLayout->addLayout(signs);
    groupLayout->addWidget(procent_);
    groupLayout->addWidget(new QLabel("%", group));
    groupLayout->addStretch(1);

    list_ = new QListWidget(this);
    // With sorting on, each added item is placed in order, so the rows and Exclusions() stay
    // ascending by serial.
    list_->setSortingEnabled(true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QListWidget::customContextMenuRequested, this, &PeriodDialog::ShowMenu);
    auto* add = new QToolButton(this);
    add->setText("+");
    add->setToolTip("Добавить в список исключений");
    auto* remove = new QToolButton(this);
    remove->setText("−");
    remove->setToolTip("Удалить из списка исключений");
    connect(add, &QToolButton::clicked, this, &PeriodDialog::AskAndAdd);
    connect(remove, &QToolButton::clicked, this, &PeriodDialog::RemoveSelected);
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(add);
    listButtons->addWidget(remove);
    listButtons->addStretch(1);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(list_, 1);
    listRow->addLayout(listButtons);

    auto* buttons = AcceptRejectRow(this, ok_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(enable_);
    layout->addWidget(group);
    layout->addWidget(new QLabel("Эта настройка будет применена ко всем активным БУС ...", this));
    layout->addWidget(new QLabel("кроме отмеченных в списке ниже:", this));
    layout->addLayout(listRow, 1);
    layout->addLayout(buttons);
    // Loaded after the list widget exists; entries go through NewEntry and are sorted on
    // insertion.
    Load();
}

void PeriodDialog::Load() {
    // With no settings store, the list starts empty.
    if (Settings() == nullptr) {
        return;
    }
    for (const std::string& value : ReadNumberedList(*Settings(), settings::kPeriodExclude)) {
        // A saved value that does not parse as an exclusion is skipped without a message.
        if (const auto entry = nocturna::ParsePeriodExclusion(value)) {
            NewEntry(list_, entry->serial, entry->on);
        }
    }
}

std::vector<PeriodExclusion> PeriodDialog::Exclusions() const {
    std::vector<PeriodExclusion> entries;
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem* item = list_->item(row);
        // The serial is recovered from the item's text, which NewEntry set to the decimal number.
        entries.push_back({LeadingUnsigned(S(item->text())), item->checkState() == Qt::Checked});
    }
    return entries;
}

bool PeriodDialog::AddSerial(std::uint32_t serial) {
    const QList<QListWidgetItem*> found =
        list_->findItems(QString::number(serial), Qt::MatchExactly);
    if (!found.isEmpty()) {
        list_->setCurrentItem(found.first());
        return false;
    }
    // A new entry is ticked, and it becomes the current item so it is visible after sorting places
    // it.
    list_->setCurrentItem(NewEntry(list_, serial, true));
    return true;
}

void PeriodDialog::AskAndAdd() {
    const std::optional<std::uint32_t> serial = AskSerial(this, "Поиск БУС");
    if (serial && !AddSerial(*serial)) {
        // Only a listed duplicate produces this warning; a cancelled dialog shows nothing.
        ShowMessage(this, "БУС " + QString::number(*serial) + " уже в списке", "Внимание");
    }
}

void PeriodDialog::RemoveSelected() {
    // Deleting the item removes it from the list. With no current item, the pointer is null and
    // nothing happens.
    delete list_->currentItem();
}

void PeriodDialog::TickAll(bool ticked) {
    for (int row = 0; row < list_->count(); ++row) {
        // Applies to every row regardless of selection.
        list_->item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

void PeriodDialog::ShowMenu(const QPoint& position) {
    QMenu menu(this);
    menu.addAction("Добавить", this, &PeriodDialog::AskAndAdd);
    menu.addAction("Удалить", this, &PeriodDialog::RemoveSelected);
    menu.addSeparator();
    // The first letter is a Latin C.
    menu.addAction("Cнять выделение со всех", this, [this] { TickAll(false); });
    menu.addAction("Установить выделение всех", this, [this] { TickAll(true); });
    menu.exec(list_->viewport()->mapToGlobal(position));
}

void PeriodDialog::accept() {
    // Checks the period before any settings field is written, so a rejected value never reaches
    // LinkSettings.
    std::int32_t period = ParseLeadingInt(S(period_->text()));
    if (period < kMinPeriod) {
        period = kDefaultPeriod;
    }
    settings_.busPeriod = period;
    settings_.busPeriodEnable = enable_->isChecked();
    // The spread is passed through EffectiveBusProcent before it is stored, not taken straight
    // from the box.
    settings_.busProcent = EffectiveBusProcent(ParseLeadingInt(S(procent_->text())));
    // With no store, the in-memory settings still change but the exclusion list is not saved.
    if (TFastIniFile* store = Settings()) {
        std::vector<std::string> values;
        for (const PeriodExclusion& entry : Exclusions()) {
            values.push_back(nocturna::PeriodExclusionText({entry.serial, entry.ticked}));
        }
        // The saved list is written in display order, ascending by serial.
        WriteNumberedList(*store, settings::kPeriodExclude, values);
    }
    PlacedDialog::accept();
}

}  // namespace nocturna::app
