#pragma once

#include "ui/PlacedDialog.h"

class QPushButton;

namespace nocturna::app {

// Asked when a modified map closes: save it, keep the window open, or close without saving.
class UnsavedMapDialog final : public PlacedDialog {
  public:
    enum Answer { Cancel = 0, Save = 1, Discard = 2 };

    explicit UnsavedMapDialog(QWidget* owner);

    QPushButton* SaveButton() const { return save_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* DiscardButton() const { return discard_; }

  private:
    QPushButton* save_;
    QPushButton* cancel_;
    QPushButton* discard_;
};

}  // namespace nocturna::app
