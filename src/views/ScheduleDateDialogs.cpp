/*
 * Converts between QDate and the day numbers the settings keep dates as, and builds the two
 * schedule date dialogs on Monday-first calendars with grid lines. DayCalendarDialog ends with a
 * result code that tells the caller which button chose the day. DateRangeDialog starts from the
 * stored range, or yesterday and today, and writes both dates back only when accepted.
 */
#include "views/ScheduleDateDialogs.h"

#include <cmath>

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"

namespace nocturna::views {
namespace {

// Day number 0; 1.0 is 31 December 1899 and 2.0 is 1 January 1900.
const QDate kDayNumberOrigin(1899, 12, 30);

QCalendarWidget* MakeCalendar(QWidget* parent, QDate date) {
    auto* calendar = new QCalendarWidget(parent);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(true);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setSelectedDate(date);
    return calendar;
}

// The stored day number as a date; with no settings store, or a value DateOfDayNumber rejects (0
// included), the fallback is used.
QDate StoredOr(const FloatSetting& setting, QDate fallback) {
    const TFastIniFile* store = Settings();
    const QDate stored = store != nullptr ? DateOfDayNumber(Read(*store, setting)) : QDate();
    return stored.isValid() ? stored : fallback;
}

}  // namespace

QDate DateOfDayNumber(double days) {
    if (!std::isfinite(days) || days < 1.0 || days > 2'958'465.0) {  // up to 31.12.9999
        return {};
    }
    // The fractional part is dropped: 45000.75 becomes day 45000.
    return kDayNumberOrigin.addDays(static_cast<qint64>(days));
}

double DayNumberOfDate(QDate date) {
    // Whole days only; Qt gives 0 for an invalid date, and 0 reads back as no date.
    return static_cast<double>(kDayNumberOrigin.daysTo(date));
}

int DayIndexOf(QDate date) {
    // dayOfYear starts at 1, so 1 January is 0 and 31 December of a leap year is 365.
    return date.dayOfYear() - 1;
}

DayCalendarDialog::DayCalendarDialog(QWidget* owner, bool offerRead, QDate today)
    : PlacedDialog(owner, "FormSelTime") {
    setWindowTitle("Выбор дня года");
    calendar_ = MakeCalendar(this, today);
    ok_ = new QPushButton("OK", this);
    ok_->setDefault(true);
    read_ = new QPushButton("Прочитать", this);
    read_->setVisible(offerRead);
    // Each button ends the dialog with its own code, which exec returns; Escape or closing the
    // window gives QDialog's Rejected, 0, the same as Cancelled.
    connect(ok_, &QPushButton::clicked, this, [this] { done(GoTo); });
    connect(read_, &QPushButton::clicked, this, [this] { done(Read); });
    // activated comes from a double click or Enter on a date and acts as OK.
    connect(calendar_, &QCalendarWidget::activated, this, [this] { done(GoTo); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok_, 1);
    buttons->addWidget(read_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(calendar_);
    layout->addLayout(buttons);
}

QDate DayCalendarDialog::Chosen() const {
    return calendar_->selectedDate();
}

DateRangeDialog::DateRangeDialog(QWidget* owner, QDate today)
    : PlacedDialog(owner, "FormSelTime2") {
    setWindowTitle("Выбор интервала дат");
    from_ = MakeCalendar(this, StoredOr(settings::kSelTimeFrom, today.addDays(-1)));
    to_ = MakeCalendar(this, StoredOr(settings::kSelTimeTo, today));
    ok_ = new QPushButton("OK", this);
    ok_->setDefault(true);
    auto* cancel = new QPushButton("Отмена", this);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Дата начала", this), 0, 0);
    grid->addWidget(new QLabel("Дата окончания", this), 0, 1);
    grid->addWidget(from_, 1, 0);
    grid->addWidget(to_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

QDate DateRangeDialog::From() const {
    return from_->selectedDate();
}

QDate DateRangeDialog::To() const {
    return to_->selectedDate();
}

void DateRangeDialog::done(int result) {
    // Only an accepted range is remembered, and it is written before the base class closes the
    // dialog; a cancel leaves the stored range as it was.
    if (result == Accepted) {
        if (TFastIniFile* store = Settings()) {
            Write(*store, settings::kSelTimeFrom, DayNumberOfDate(From()));
            Write(*store, settings::kSelTimeTo, DayNumberOfDate(To()));
        }
    }
    PlacedDialog::done(result);
}

}  // namespace nocturna::views
