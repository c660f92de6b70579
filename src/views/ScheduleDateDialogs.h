#pragma once

#include <QDate>

#include "ui/PlacedDialog.h"

class QCalendarWidget;
class QPushButton;

namespace nocturna::views {

// The day-of-year dialog of the schedule windows, "Выбор дня года": a month calendar with
// today chosen; "OK" goes to the chosen day, "Прочитать" (the unit editor's only) reads it.
class DayCalendarDialog final : public app::PlacedDialog {
  public:
    enum Result { Cancelled = 0, GoTo = 1, Read = 2 };

    DayCalendarDialog(QWidget* owner, bool offerRead, QDate today);

    QDate Chosen() const;
    QCalendarWidget* Calendar() const { return calendar_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* ReadButton() const { return read_; }

  private:
    QCalendarWidget* calendar_;
    QPushButton* ok_;
    QPushButton* read_;
};

// The date range dialog of the unit editor, "Выбор интервала дат": two month calendars,
// "Дата начала" and "Дата окончания", remembered in the settings section named after the
// dialog (keys "From" and "To", as day numbers since 30 December 1899); yesterday and today
// until then.
class DateRangeDialog final : public app::PlacedDialog {
  public:
    DateRangeDialog(QWidget* owner, QDate today);

    QDate From() const;
    QDate To() const;
    QCalendarWidget* FromCalendar() const { return from_; }
    QCalendarWidget* ToCalendar() const { return to_; }
    QPushButton* OkButton() const { return ok_; }

    void done(int result) override;

  private:
    QCalendarWidget* from_;
    QCalendarWidget* to_;
    QPushButton* ok_;
};

// Day numbers since 30 December 1899, as the settings keep dates; 0 (none stored) gives an
// invalid date.
QDate DateOfDayNumber(double days);
double DayNumberOfDate(QDate date);
// The day of the year of a date, 0 = 1 January.
int DayIndexOf(QDate date);

}  // namespace nocturna::views
