#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <QString>

#include "ui/PlacedDialog.h"

class QLineEdit;
class QPushButton;
class QToolButton;

namespace nocturna::app {

// The leading decimal number of a typed text as an unsigned 32-bit value: white space and
// a sign may come first, digits wrap like the unit's own counters, none gives 0. So "-1"
// and "4294967295" are the same serial.
std::uint32_t LeadingUnsigned(std::string_view text);

// The serial-number dialog: the site's OUI bytes for reference, a number box with up and
// down arrows, and "    ОК". The box starts with the last number typed (FormBusSerNum/Num),
// which is saved again when the dialog closes, whatever the result.
class NumberDialog final : public PlacedDialog {
  public:
    // An empty title keeps the caption "Номер БУС".
    NumberDialog(QWidget* owner, const QString& title);

    std::uint32_t Number() const;
    QLineEdit* Edit() const { return edit_; }
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }
    QPushButton* OkButton() const { return ok_; }

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Step(int delta);

    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
    QPushButton* ok_;
};

// The number, or none when the dialog was closed without "    ОК".
std::optional<std::uint32_t> AskSerial(QWidget* owner, const QString& title);

}  // namespace nocturna::app
