#include "ui/MessageDialog.h"

#include <algorithm>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Icons.h"

namespace nocturna::app {
namespace {

constexpr int kMinTextWidth = 300;
constexpr int kMinTextHeight = 80;
// Wider lines wrap: a box stays well within any screen.
constexpr int kMaxTextWidth = 640;

// The widest line of the text, so that a line of a message is never broken before its last
// word (a lone "!" on a line of its own) while it fits the limit.
int WidestLine(const QLabel& label, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split('\n')) {
        widest = std::max(widest, label.fontMetrics().horizontalAdvance(line));
    }
    return widest;
}

}  // namespace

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
    // The margin keeps word wrapping from breaking a line that just fits.
    const int width = WidestLine(*label, text) + label->fontMetrics().averageCharWidth() * 2;
    label->setMinimumSize(std::clamp(width, kMinTextWidth, kMaxTextWidth), kMinTextHeight);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(label);

    // "ОK": a Cyrillic О and a Latin K.
    const bool error = kind == MessageKind::Error;
    button_ = new QPushButton(error ? "  Закрыть" : "  \u041eK", this);
    button_->setIcon(Tool(error ? ToolIcon::Error : ToolIcon::Information));
    button_->setDefault(true);
    connect(button_, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addWidget(button_);
}

void ShowMessage(QWidget* owner, const QString& text, const QString& title, MessageKind kind) {
    MessageDialog dialog(owner, text, title, kind);
    dialog.exec();
}

}  // namespace nocturna::app
