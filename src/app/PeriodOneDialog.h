#pragma once

#include <cstdint>
#include <optional>

#include "ui/PlacedDialog.h"

class QLineEdit;
class QPushButton;

namespace nocturna::app {

// The period of one unit (FormPeriodOne, placement not kept): one number box.
class PeriodOneDialog final : public PlacedDialog {
  public:
    PeriodOneDialog(QWidget* owner, std::int32_t period);

    // The box's leading number.
    std::int32_t Period() const;
    QLineEdit* Edit() const { return edit_; }
    QPushButton* OkButton() const { return ok_; }

  private:
    QLineEdit* edit_;
    QPushButton* ok_;
};

// The typed period, or none when cancelled; the command decides what is too short.
std::optional<std::int32_t> AskUnitPeriod(QWidget* owner, std::int32_t period);

}  // namespace nocturna::app
