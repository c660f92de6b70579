/*
 * Shows a read-only, monospaced top-level window over the tail of a log file. The constructor
 * loads the text once and scrolls to its end. The window's placement is restored on its first show
 * and saved when it is destroyed, and ShowTextView creates and shows one only for an existing
 * regular file.
 */
#include "app/TextViewWindow.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include "storage/LogTail.h"
#include "ui/FormPlacement.h"
#include "ui/QtText.h"

namespace nocturna::app {

TTextViewForm::TTextViewForm(const QString& title, const std::filesystem::path& fileName)
    : QWidget(nullptr, Qt::Window) {
    setObjectName("TextViewForm");
    // With delete-on-close, closing the window, Escape included, runs the destructor and so saves
    // the placement.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title + "  [" + Q(fileName.string()) + "]");
    resize(760, 480);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setPlainText(Q(ReadLogTail(fileName)));
    text_->moveCursor(QTextCursor::End);
    text_->ensureCursorVisible();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text_);
}

TTextViewForm::~TTextViewForm() {
    SaveFormPlacement(*this);
}

void TTextViewForm::showEvent(QShowEvent* event) {
    // Only the first show restores the placement, so a window that is hidden and shown again stays
    // where the operator moved it.
    if (!placed_) {
        placed_ = true;
        LoadFormPlacement(*this);
    }
    QWidget::showEvent(event);
}

void TTextViewForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

TTextViewForm* ShowTextView(const QString& title, const std::filesystem::path& fileName) {
    std::error_code error;
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    if (!std::filesystem::is_regular_file(fileName, error)) {
        return nullptr;
    }
    auto* view = new TTextViewForm(title, fileName);
    view->show();
    return view;
}

}  // namespace nocturna::app
