/*
 * Builds the serial-number dialog: four read-only boxes with the stored OUI values, a number box
 * that starts with the last saved text, and up and down arrows. Number parses the box through
 * LeadingUnsigned. Step rewrites the box from that number, and done saves the box's raw text on
 * any close.
 */
#include "ui/NumberDialog.h"

#include <array>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/SetupValues.h"
#include "storage/NumberText.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "ui/QtText.h"

namespace nocturna::app {

std::uint32_t LeadingUnsigned(std::string_view text) {
    return ParseLeadingUInt32(text);
}

NumberDialog::NumberDialog(QWidget* owner, const QString& title)
    : PlacedDialog(owner, "FormBusSerNum") {
    setWindowTitle(title.isEmpty() ? QString("Номер БУС") : title);
    auto* label = new QLabel("Введите серийный номер БУС", this);

    static constexpr std::array<const IntSetting*, 4> kOui = {&settings::kOui1, &settings::kOui2,
                                                              &settings::kOui3, &settings::kOui4};
    auto* row = new QHBoxLayout;
    // The OUI boxes only show values: they are read-only and take no focus, so Tab passes them by.
    for (const IntSetting* setting : kOui) {
        const std::int32_t stored =
            Settings() ? Read(*Settings(), *setting) : setting->defaultValue;
        auto* box = new QLineEdit(Q(OuiFieldText(stored)), this);
        box->setReadOnly(true);
        box->setFixedWidth(32);
        box->setAlignment(Qt::AlignCenter);
        box->setFocusPolicy(Qt::NoFocus);
        row->addWidget(box);
    }
    const std::string initial = Settings() ? Read(*Settings(), settings::kBusSerNumNum)
                                           : std::string(settings::kBusSerNumNum.defaultValue);
    edit_ = new QLineEdit(Q(initial), this);
    edit_->setMinimumWidth(110);
    row->addWidget(edit_, 1);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(up_);
    arrows->addWidget(down_);
    row->addLayout(arrows);
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });

    ok_ = new QPushButton("    ОК", this);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    layout->addWidget(ok_, 0, Qt::AlignRight);
}

std::uint32_t NumberDialog::Number() const {
    return LeadingUnsigned(S(edit_->text()));
}

// Unsigned arithmetic wraps, so stepping down from 0 gives 4294967295 and up from 4294967295 gives
// 0. The box is rewritten as plain digits, so "12abc" stepped up becomes "13".
void NumberDialog::Step(int delta) {
    const std::uint32_t value = Number() + static_cast<std::uint32_t>(delta);
    edit_->setText(QString::number(value));
}

void NumberDialog::done(int result) {
    if (TFastIniFile* store = Settings()) {
        // The text is saved as typed, not as the parsed number.
        Write(*store, settings::kBusSerNumNum, S(edit_->text()));
    }
    PlacedDialog::done(result);
}

void NumberDialog::showEvent(QShowEvent* event) {
    PlacedDialog::showEvent(event);
    // Runs after the base class has placed the window; the box gets focus with its text selected,
    // so typing replaces the old number.
    edit_->setFocus();
    edit_->selectAll();
}

std::optional<std::uint32_t> AskSerial(QWidget* owner, const QString& title) {
    NumberDialog dialog(owner, title);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Number();
}

}  // namespace nocturna::app
