/*
 * Builds the "О программе" dialog: a bold title enlarged by a factor of 1.3, one row with the logo
 * on the left and a lit lamp picture on the right, the version line, and a default "Закрыть"
 * button that accepts the dialog.
 */
#include "app/AboutDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Icons.h"

namespace nocturna::app {

QString VersionLine() {
    return QString("Версия ПО:") + NOCTURNA_VERSION;
}

AboutDialog::AboutDialog(QWidget* owner) : PlacedDialog(owner, "FormAbout", false) {
    setWindowTitle("О программе");
    auto* title = new QLabel("Программа для работы с устройствами БУС", this);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    auto* logo = new QLabel(this);
    logo->setPixmap(Tool(ToolIcon::Logo).pixmap(64, 64));
    auto* lamp = new QLabel(this);
    lamp->setPixmap(LampPixmap(true));
    version_ = new QLabel(VersionLine(), this);
    auto* close = new QPushButton("Закрыть", this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* pictures = new QHBoxLayout;
    pictures->addWidget(logo);
    pictures->addStretch(1);
    pictures->addWidget(lamp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(pictures);
    layout->addWidget(version_);
    layout->addWidget(close, 0, Qt::AlignRight);
    // With a fixed-size constraint the dialog takes exactly its layout's size hint and cannot be
    // resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace nocturna::app
