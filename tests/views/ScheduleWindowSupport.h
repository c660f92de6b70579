#pragma once

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "app/TextDialog.h"

namespace nocturna::testing {

// Answers the next `count` modal dialogs of a type, one after the other, as each is shown.
// A dialog of another type is closed unanswered. Gives up after `tries` idle turns.
template <typename Dialog>
void AnswerEach(int count, std::function<void(Dialog&)> act, int tries = 1000) {
    struct State {
        int left;
        QPointer<QWidget> last;
        std::function<void(Dialog&)> act;
        int tries;
    };
    auto state = std::make_shared<State>(State{count, nullptr, std::move(act), tries});
    // Each turn is held by the timer that runs it, never by itself, so the last turn frees
    // the lot.
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [state, self] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != state->last) {
            state->last = modal;
            if (auto* dialog = dynamic_cast<Dialog*>(modal)) {
                state->act(*dialog);
                --state->left;
            } else {
                modal->close();
            }
        } else if (--state->tries <= 0) {
            return;
        }
        if (state->left > 0) {
            if (auto next = self.lock()) {
                QTimer::singleShot(0, [next] { (*next)(); });
            }
        }
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Types into the text dialog as an operator does (select all, type) and presses "ОК".
inline void TypeAndConfirm(app::TextDialog& dialog, const QString& text) {
    QLineEdit* edit = dialog.Edit();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Backspace);
    }
    // One key press per character; letters beyond ASCII come as the text of a key.
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
}

// Picks the file in a file dialog and accepts it.
inline void ChooseFile(QFileDialog& dialog, const QString& file) {
    dialog.selectFile(file);
    static_cast<QDialog&>(dialog).accept();
}

inline QPoint CellCentre(QTableView& view, int viewRow, int column) {
    return view.visualRect(view.model()->index(viewRow, column)).center();
}

inline void ClickCell(QTableView& view, int viewRow, int column,
                      Qt::KeyboardModifiers keys = Qt::NoModifier) {
    view.scrollTo(view.model()->index(viewRow, column));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, keys, CellCentre(view, viewRow, column));
}

inline void DoubleClickCell(QTableView& view, int viewRow, int column) {
    view.scrollTo(view.model()->index(viewRow, column));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, CellCentre(view, viewRow, column));
}

// A right click as the platform delivers it: the press, the context-menu request, the
// release.
inline void RightClickCell(QTableView& view, int viewRow, int column) {
    view.scrollTo(view.model()->index(viewRow, column));
    QWidget* cells = view.viewport();
    const QPoint at = CellCentre(view, viewRow, column);
    QTest::mousePress(cells, Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, cells->mapToGlobal(at));
    QCoreApplication::sendEvent(cells, &request);
    QTest::mouseRelease(cells, Qt::RightButton, {}, at);
}

// Clicks an item of an open popup menu; an item with a submenu opens it, and the submenu is
// returned.
inline QMenu* ClickMenuItem(QMenu& menu, QAction* item) {
    if (!QTest::qWaitFor([&menu] { return menu.isVisible(); }, 2000)) {
        return nullptr;
    }
    const QPoint at = menu.actionGeometry(item).center();
    QTest::mouseMove(&menu, at);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, at);
    if (QMenu* sub = item->menu()) {
        return QTest::qWaitFor([sub] { return sub->isVisible(); }, 2000) ? sub : nullptr;
    }
    return nullptr;
}

// The colour drawn in a cell, read away from its text.
inline QColor PaintedColour(QTableView& view, int viewRow, int column) {
    view.scrollTo(view.model()->index(viewRow, column));
    const QRect cell = view.visualRect(view.model()->index(viewRow, column));
    const QImage shot = view.viewport()->grab().toImage();
    return shot.pixelColor(cell.left() + 2, cell.top() + 2);
}

}  // namespace nocturna::testing
