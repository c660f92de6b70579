/*
 * Keeps the open schedule windows as guarded pointers and finds a unit's window by comparing
 * DevEUIs. A window is made on the first open of its unit; its context names this list as the
 * other units' editors and carries a close callback that removes it from the vector. The storage's
 * refresh calls reach a unit's window only while one is open, and nothing happens for a unit
 * without one.
 */
#include "views/FormCalendarList.h"

#include <algorithm>

#include "views/FormCalendar.h"

namespace nocturna::views {

FORM_CALENDAR_LIST::FORM_CALENDAR_LIST(Context context) : context_(std::move(context)) {}

FORM_CALENDAR_LIST::~FORM_CALENDAR_LIST() {
    CloseAll();
}

// A linear search; a guard that has gone null because its window was deleted is skipped.
TFormCalendar* FORM_CALENDAR_LIST::FindEditor(const BUS_LORA& unit) const {
    for (const QPointer<TFormCalendar>& window : windows_) {
        if (window && window->UnitId() == unit.devEui) {
            return window.data();
        }
    }
    return nullptr;
}

TFormCalendar* FORM_CALENDAR_LIST::OpenEditor(const BUS_LORA& unit) {
    TFormCalendar* window = FindEditor(unit);
    if (window == nullptr) {
        window = new TFormCalendar(
            TFormCalendar::Context{context_.registry, context_.storage, this, context_.dataFolder,
                                   [this](TFormCalendar& closing) { Forget(closing); }},
            unit);
        windows_.emplace_back(window);
    }
    window->show();
    // Clears only the minimised bit, so a maximised window comes back maximised; raise and
    // activate then bring it to the front.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    return window;
}

void FORM_CALENDAR_LIST::Forget(const TFormCalendar& window) {
    // Also drops null guards of windows deleted without the callback, so dead entries do not pile
    // up in the vector.
    std::erase_if(windows_, [&window](const QPointer<TFormCalendar>& each) {
        return each.isNull() || each.data() == &window;
    });
}

void FORM_CALENDAR_LIST::CloseEditor(const BUS_LORA& unit) {
    if (TFormCalendar* window = FindEditor(unit)) {
        window->close();
    }
}

void FORM_CALENDAR_LIST::CloseAll() {
    // Each window leaves the list as it closes.
    const std::vector<QPointer<TFormCalendar>> open = windows_;
    for (const QPointer<TFormCalendar>& window : open) {
        if (window) {
            window->close();
        }
    }
    // Whatever entries the callbacks left go as well, so Count() is zero afterwards.
    windows_.clear();
}

void FORM_CALENDAR_LIST::RefreshRow(const BUS_LORA& unit, int day) {
    if (TFormCalendar* window = FindEditor(unit)) {
        window->RefreshRow(day);
    }
}

void FORM_CALENDAR_LIST::RefreshAll(const BUS_LORA& unit) {
    if (TFormCalendar* window = FindEditor(unit)) {
        // Maps to ShowMarks rather than the window's RefreshAll, so the typed texts are kept and
        // only the colours change.
        window->ShowMarks();
    }
}

}  // namespace nocturna::views
