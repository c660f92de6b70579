/*
 * Builds the one-line text dialog from a caption, a prompt and the initial text; its placement is
 * kept under FormInpText.
 */
#include "ui/TextDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nocturna::app {

TextDialog::TextDialog(QWidget* owner, const QString& title, const QString& prompt,
                       const QString& initial)
    : PlacedDialog(owner, "FormInpText") {
    setWindowTitle(title);
    auto* label = new QLabel(prompt, this);
    edit_ = new QLineEdit(initial, this);
    edit_->setMinimumWidth(280);
    ok_ = new QPushButton("    ОК", this);
    ok_->setDefault(true);
    // Only this button accepts; Escape and the window's close button reject.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addWidget(ok_, 0, Qt::AlignRight);
}

QString TextDialog::Text() const {
    return edit_->text();
}

std::optional<QString> AskText(QWidget* owner, const QString& title, const QString& prompt,
                               const QString& initial) {
    TextDialog dialog(owner, title, prompt, initial);
    // An accepted empty box still returns an empty string, which differs from the none of a
    // cancel.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Text();
}

}  // namespace nocturna::app
