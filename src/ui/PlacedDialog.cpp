/*
 * Gives each derived dialog its object name as its settings section. Placement is restored on the
 * first show and saved in done before QDialog closes the window.
 */
#include "ui/PlacedDialog.h"

#include "ui/FormPlacement.h"

namespace nocturna::app {

PlacedDialog::PlacedDialog(QWidget* parent, const QString& objectName, bool keepsPlacement)
    : QDialog(parent), keepsPlacement_(keepsPlacement) {
    setObjectName(objectName);
}

void PlacedDialog::done(int result) {
    if (keepsPlacement_) {
        SaveFormPlacement(*this);
    }
    QDialog::done(result);
}

void PlacedDialog::showEvent(QShowEvent* event) {
    // Later shows keep the current position.
    if (!placed_) {
        placed_ = true;
        if (keepsPlacement_) {
            LoadFormPlacement(*this);
        }
    }
    QDialog::showEvent(event);
}

}  // namespace nocturna::app
