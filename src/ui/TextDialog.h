#pragma once

#include <optional>

#include <QString>

#include "ui/PlacedDialog.h"

class QLineEdit;
class QPushButton;

namespace nocturna::app {

// The text dialog: a prompt above a one-line box and "    ОК"; Escape cancels.
class TextDialog final : public PlacedDialog {
  public:
    TextDialog(QWidget* owner, const QString& title, const QString& prompt, const QString& initial);

    QString Text() const;
    QLineEdit* Edit() const { return edit_; }
    QPushButton* OkButton() const { return ok_; }

  private:
    QLineEdit* edit_;
    QPushButton* ok_;
};

// The edited text, or none when cancelled.
std::optional<QString> AskText(QWidget* owner, const QString& title, const QString& prompt,
                               const QString& initial);

}  // namespace nocturna::app
