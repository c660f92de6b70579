/*
 * A modal dialog with one number box for the period of a single unit. AskUnitPeriod runs it and,
 * on OK, returns the box's leading number without checking any range.
 */
#include "app/PeriodOneDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "storage/NumberText.h"
#include "ui/DialogButtons.h"
#include "ui/QtText.h"

namespace nocturna::app {

PeriodOneDialog::PeriodOneDialog(QWidget* owner, std::int32_t period)
    : PlacedDialog(owner, "FormPeriodOne", false) {
    setWindowTitle("Период сообщений");
    auto* group = new QGroupBox("Период посылки сообщений, [c]", this);
    edit_ = new QLineEdit(QString::number(period), group);
    (new QHBoxLayout(group))->addWidget(edit_);
    auto* buttons = AcceptRejectRow(this, ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Введите значение периода в секундах 30...", this));
    layout->addWidget(group);
    layout->addWidget(new QLabel("Эта настройка будет применена к одному БУС...", this));
    layout->addLayout(buttons);
}

std::int32_t PeriodOneDialog::Period() const {
    // No minimum is applied here, so a value below 30 is returned as typed.
    return ParseLeadingInt(S(edit_->text()));
}

std::optional<std::int32_t> AskUnitPeriod(QWidget* owner, std::int32_t period) {
    PeriodOneDialog dialog(owner, period);
    // Any result other than Accepted, including closing the window, gives no value.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Period();
}

}  // namespace nocturna::app
