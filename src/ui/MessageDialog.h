#pragma once

#include <QString>

#include "ui/PlacedDialog.h"

class QPushButton;

namespace nocturna::app {

enum class MessageKind { Information, Error };

// The message box: a text panel and one button across the bottom; Enter, Escape and the
// button close it.
class MessageDialog final : public PlacedDialog {
  public:
    MessageDialog(QWidget* owner, const QString& text, const QString& title, MessageKind kind);

    QPushButton* Button() const { return button_; }

  private:
    QPushButton* button_;
};

void ShowMessage(QWidget* owner, const QString& text, const QString& title,
                 MessageKind kind = MessageKind::Information);

}  // namespace nocturna::app
