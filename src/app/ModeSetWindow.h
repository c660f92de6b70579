#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include <QWidget>

#include "device/ModeSets.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace nocturna::app {

class ModeSetGrid;

// "Установка режимов БУС": edits a working copy of the mode sets; "OK" puts it back into
// the program's list, "Отмена" drops it. One instance, not modal; frees itself on close.
class ModeSetWindow final : public QWidget {
  public:
    ModeSetWindow(QWidget* owner, BUS_SET_MODE_LIST& modeSets, std::function<void()> onClosed);
    ~ModeSetWindow() override;

    // The most serials one "Добавить группу" adds.
    static constexpr std::int64_t kMaxGroupSize = 10000;
    enum class GroupResult { Added, NotARange, TooLarge };

    const BUS_SET_MODE_LIST& Working() const { return working_; }
    QTableView* Grid() const { return view_; }
    ModeSetGrid* GridModel() const { return grid_; }
    QLabel* StatusLabel(int index) const { return status_[static_cast<std::size_t>(index)]; }
    QButtonGroup* ModeChoice() const { return modes_; }
    QLineEdit* DimmingEdit() const { return dimming_; }
    QLineEdit* LevelOnEdit() const { return levelOn_; }
    QLineEdit* LevelOffEdit() const { return levelOff_; }
    QGroupBox* DimmingGroup() const { return dimmingGroup_; }
    QGroupBox* PhotoGroup() const { return photoGroup_; }

    // The working list operations behind the buttons, with the numbers already asked.
    void AddSerial(std::int32_t serial);
    // Refused when the text names no range ("7-", "abc") or more than kMaxGroupSize
    // serials.
    GroupResult AddGroup(const QString& text);
    void DeleteSelected();
    void DeleteAll();
    void SelectAllRows();
    void Apply();  // "OK"

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildEditor(QWidget* parent);
    void Refill(const std::unordered_set<std::int32_t>& selectSerials);
    // Selects the rows of these serials, or keeps the row keepRow current when there are none.
    void SelectRows(const std::unordered_set<std::int32_t>& serials, int keepRow);
    void UpdateStatus();
    std::vector<ModeSetEntry*> SelectedEntries();
    void ShowEntry();
    // The operator chose a mode, or finished typing a number (Enter or leaving the field):
    // that one value goes into every selected entry.
    void ModeChosen(int mode);
    void FieldFinished(QLineEdit* edit, std::uint8_t ModeSetEntry::*field);
    void ShowEditorGroups(int mode);
    void ShowMenu(const QPoint& position);
    void AskAdd();
    void AskGroup();

    BUS_SET_MODE_LIST& modeSets_;
    BUS_SET_MODE_LIST working_;
    std::function<void()> onClosed_;
    ModeSetGrid* grid_;
    QTableView* view_;
    std::array<QLabel*, 4> status_{};
    QButtonGroup* modes_;
    QGroupBox* dimmingGroup_;
    QGroupBox* photoGroup_;
    QLineEdit* dimming_;
    QLineEdit* levelOn_;
    QLineEdit* levelOff_;
    bool filling_ = false;
    bool placed_ = false;
};

}  // namespace nocturna::app
