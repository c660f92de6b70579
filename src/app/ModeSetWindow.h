#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <QWidget>

#include "device/ModeSets.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace nocturna::app {

// "Установка режимов БУС": edits a working copy of the mode sets; "OK" puts it back into
// the program's list, "Отмена" drops it. One instance, not modal; frees itself on close.
class ModeSetWindow final : public QWidget {
  public:
    ModeSetWindow(QWidget* owner, BUS_SET_MODE_LIST& modeSets, std::function<void()> onClosed);

    const BUS_SET_MODE_LIST& Working() const { return working_; }
    QTableWidget* Grid() const { return grid_; }
    QLabel* StatusLabel(int index) const { return status_[static_cast<std::size_t>(index)]; }
    QButtonGroup* ModeChoice() const { return modes_; }
    QLineEdit* DimmingEdit() const { return dimming_; }
    QLineEdit* LevelOnEdit() const { return levelOn_; }
    QLineEdit* LevelOffEdit() const { return levelOff_; }
    QGroupBox* DimmingGroup() const { return dimmingGroup_; }
    QGroupBox* PhotoGroup() const { return photoGroup_; }

    // The working list operations behind the buttons, with the numbers already asked.
    void AddSerial(std::int32_t serial);
    // False when the text names no range ("7-", "abc").
    bool AddGroup(const QString& text);
    void DeleteSelected();
    void DeleteAll();
    void SelectAllRows();
    void Apply();  // "OK"

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildEditor(QWidget* parent);
    void Refill(const std::vector<std::int32_t>& selectSerials);
    std::vector<std::int32_t> SelectedSerials() const;
    void ShowEntry();
    void EditorChanged();
    void ShowEditorGroups(int mode);
    void ShowMenu(const QPoint& position);
    void AskAdd();
    void AskGroup();

    BUS_SET_MODE_LIST& modeSets_;
    BUS_SET_MODE_LIST working_;
    std::function<void()> onClosed_;
    QTableWidget* grid_;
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
