#pragma once

#include <QString>

#include "ui/PlacedDialog.h"

class QLabel;
class QPushButton;

namespace nocturna::app {

// The yes/no box: the text in a large panel, "Да" on the left taking half the width, and
// "Нет", which is also what closing the box means.
class TFOkDialog final : public PlacedDialog {
  public:
    TFOkDialog(QWidget* owner, const QString& text, const QString& caption);

    QPushButton* YesButton() const { return yes_; }
    QPushButton* NoButton() const { return no_; }

  private:
    QPushButton* yes_;
    QPushButton* no_;
};

// True only when the operator answers "Да".
bool Confirm(QWidget* owner, const QString& text, const QString& caption);

}  // namespace nocturna::app
