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
#include <source_location>

#include "app/ModalAnswers.h"
#include "ui/TextDialog.h"

namespace nocturna::testing {

// Answers the next `count` modal dialogs of a type, one after the other, as each is shown;
// the test fails, as with WhenModal, when fewer come.
template <typename Dialog>
void AnswerEach(int count, std::function<void(Dialog&)> act,
                std::source_location where = std::source_location::current(),
                QPointer<QWidget> last = nullptr) {
    if (count <= 0) {
        return;
    }
    WhenModal<Dialog>(
        [count, act, where, last](Dialog& dialog) {
            if (&dialog == last.data()) {
                // Still the one just answered, on its way out.
                AnswerEach<Dialog>(count, act, where, last);
                return;
            }
            act(dialog);
            AnswerEach<Dialog>(count - 1, act, where, &dialog);
        },
        where);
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
