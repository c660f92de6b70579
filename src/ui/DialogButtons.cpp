/*
 * Builds the closing-button row for any dialog, wiring the default button to accept and "Отмена"
 * to reject.
 */
#include "ui/DialogButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace nocturna::app {

QHBoxLayout* AcceptRejectRow(QDialog* dialog, QPushButton*& ok, const QString& okText) {
    ok = new QPushButton(okText, dialog);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Отмена", dialog);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    // The stretch takes up the free width, pushing both buttons to the right.
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

}  // namespace nocturna::app
