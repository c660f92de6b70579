/*
 * Builds the warning dialog for a modified map: a bold centred heading, the message, and three
 * buttons. Each button ends the dialog with its Answer value, so exec() returns Save, Cancel or
 * Discard.
 */
#include "views/map/UnsavedMapDialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nocturna::app {

UnsavedMapDialog::UnsavedMapDialog(QWidget* owner) : PlacedDialog(owner, "FormMapSave") {
    setWindowTitle("Предупреждение");
    auto* warning = new QLabel("ВНИМАНИЕ !", this);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    warning->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel("Данные карты изменены !", this);
    text->setAlignment(Qt::AlignCenter);

    save_ = new QPushButton("Сохранить", this);
    cancel_ = new QPushButton("Отмена", this);
    discard_ = new QPushButton("Не сохранять", this);
    // Save is the default button, so Enter saves the map.
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, [this] { done(Save); });
    // Cancel is 0, the same value as QDialog::Rejected, so a dialog rejected without a click reads
    // as Cancel.
    connect(cancel_, &QPushButton::clicked, this, [this] { done(Cancel); });
    connect(discard_, &QPushButton::clicked, this, [this] { done(Discard); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    buttons->addWidget(discard_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(warning);
    layout->addWidget(text);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

}  // namespace nocturna::app
