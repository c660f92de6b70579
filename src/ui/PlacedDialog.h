#pragma once

#include <QDialog>

namespace nocturna::app {

// A modal dialog that keeps its placement in the settings section named after its object
// name: restored when first shown, saved whenever it closes, whatever the result.
class PlacedDialog : public QDialog {
  public:
    PlacedDialog(QWidget* parent, const QString& objectName, bool keepsPlacement = true);

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    bool keepsPlacement_;
    bool placed_ = false;
};

}  // namespace nocturna::app
