/*
 * Builds a modal message box with the text in a framed, centred, word-wrapped label that the
 * operator can select with the mouse. It has one default button that accepts the dialog, with a
 * label and icon chosen by the message kind. ShowMessage builds one and blocks in exec until it
 * closes.
 */
#include "app/MessageDialog.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Icons.h"

namespace nocturna::app {

MessageDialog::MessageDialog(QWidget* owner, const QString& text, const QString& title,
                             MessageKind kind)
    : PlacedDialog(owner, "MessageForm") {
    setWindowTitle(title);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* label = new QLabel(text, panel);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumSize(300, 80);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(label);

    // "ОK": a Cyrillic О and a Latin K.
    const bool error = kind == MessageKind::Error;
    // An error gets "Закрыть" with the error icon; any other kind gets the OK text with the
    // information icon.
    button_ = new QPushButton(error ? "  Закрыть" : "  \u041eK", this);
    button_->setIcon(Tool(error ? ToolIcon::Error : ToolIcon::Information));
    button_->setDefault(true);
    connect(button_, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    // The text panel takes the spare height, and the button keeps its own.
    layout->addWidget(panel, 1);
    layout->addWidget(button_);
}

void ShowMessage(QWidget* owner, const QString& text, const QString& title, MessageKind kind) {
    MessageDialog dialog(owner, text, title, kind);
    dialog.exec();
}

}  // namespace nocturna::app
