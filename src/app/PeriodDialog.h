#pragma once

#include <cstdint>
#include <vector>

#include "ui/PlacedDialog.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace nocturna {
struct LinkSettings;
}

namespace nocturna::app {

// One entry of the exclusion list: a ticked serial is left out of automatic period
// commands; an unticked one is only remembered.
struct PeriodExclusion {
    std::uint32_t serial = 0;
    bool ticked = true;

    friend bool operator==(const PeriodExclusion&, const PeriodExclusion&) = default;
};

// The dialog "Период сообщений" (FormPeriod): the program-wide reporting period, its
// spread and the automatic correction switch, and the exclusion list of section
// PeriodExclude. OK applies everything; cancel changes nothing.
class PeriodDialog final : public PlacedDialog {
  public:
    PeriodDialog(QWidget* owner, LinkSettings& settings);

    QCheckBox* EnableBox() const { return enable_; }
    QLineEdit* PeriodEdit() const { return period_; }
    QLineEdit* ProcentEdit() const { return procent_; }
    QListWidget* List() const { return list_; }
    QPushButton* OkButton() const { return ok_; }

    // The list as shown, top to bottom.
    std::vector<PeriodExclusion> Exclusions() const;
    // "Добавить" with the number already asked; false (and the entry selected) when the
    // serial is listed already.
    bool AddSerial(std::uint32_t serial);
    void RemoveSelected();
    void TickAll(bool ticked);

    void accept() override;

  private:
    void AskAndAdd();
    void Load();
    void ShowMenu(const QPoint& position);

    LinkSettings& settings_;
    QCheckBox* enable_;
    QLineEdit* period_;
    QLineEdit* procent_;
    QListWidget* list_;
    QPushButton* ok_;
};

}  // namespace nocturna::app
