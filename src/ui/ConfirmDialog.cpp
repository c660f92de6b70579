/*
 * Builds the modal yes/no box and a one-call helper for it. The text sits word-wrapped in a framed
 * panel above a row of two equally stretched buttons wired to accept and reject.
 */
#include "ui/ConfirmDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nocturna::app {

TFOkDialog::TFOkDialog(QWidget* owner, const QString& text, const QString& caption)
    : PlacedDialog(owner, "FOkDialog") {
    setWindowTitle(caption);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* label = new QLabel(text, panel);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // A floor for the label, so a short question still gives a box of usable size.
    label->setMinimumSize(320, 90);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(label);

    yes_ = new QPushButton("Да", this);
    no_ = new QPushButton("Нет", this);
    // Enter presses "Да"; Escape or closing the window rejects, just as "Нет" does.
    yes_->setDefault(true);
    connect(yes_, &QPushButton::clicked, this, &QDialog::accept);
    connect(no_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(yes_, 1);  // equal stretch: "Да" keeps half the width
    buttons->addWidget(no_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);
}

bool Confirm(QWidget* owner, const QString& text, const QString& caption) {
    TFOkDialog dialog(owner, text, caption);
    // exec runs a modal loop; the dialog lives on this stack frame and is destroyed once the
    // answer is returned.
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace nocturna::app
