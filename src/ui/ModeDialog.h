#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "ui/PlacedDialog.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace nocturna::app {

// What the mode dialog hands to the set-mode command.
struct ModeChoice {
    std::int32_t mode = 0;  // 0 schedule, 1 photosensor, 2 manual
    std::uint8_t dimming = 0;
    std::uint16_t durationSeconds = 0;
    std::uint8_t levelOn = 0;
    std::uint8_t levelOff = 0;

    friend bool operator==(const ModeChoice&, const ModeChoice&) = default;
};

// The choices of the dialog, in their order on screen.
enum class ModeOption { Schedule = 0, Photosensor = 1, On = 2, Off = 3 };

// The choice the dialog opens on: the unit's reported mode, manual split into on and off
// by its dimming; schedule when the mode has not been received.
ModeOption ModePreselection(std::optional<std::int32_t> reportedMode, std::uint8_t dimming);

// The dialog "Режим" (FormMode): the mode, and the dimming, duration and photosensor levels
// that mode uses; the four numbers are remembered between uses.
class ModeDialog final : public PlacedDialog {
  public:
    ModeDialog(QWidget* owner, std::optional<std::int32_t> reportedMode, std::uint8_t dimming);

    // None while no choice is ticked.
    std::optional<ModeOption> Selection() const;
    void Select(ModeOption option);
    ModeChoice Choice() const;

    QGroupBox* DimmingGroup() const { return dimmingGroup_; }
    QGroupBox* TimeGroup() const { return timeGroup_; }
    QGroupBox* PhotoGroup() const { return photoGroup_; }
    QLineEdit* DimmingEdit() const { return dimming_; }
    QLineEdit* TimeEdit() const { return time_; }
    QLineEdit* LevelOnEdit() const { return levelOn_; }
    QLineEdit* LevelOffEdit() const { return levelOff_; }
    QPushButton* OkButton() const { return ok_; }

    void done(int result) override;

  private:
    void ShowGroups();

    QButtonGroup* choices_;
    std::array<QRadioButton*, 4> options_{};
    QGroupBox* dimmingGroup_;
    QGroupBox* timeGroup_;
    QGroupBox* photoGroup_;
    QLineEdit* dimming_;
    QLineEdit* time_;
    QLineEdit* levelOn_;
    QLineEdit* levelOff_;
    QPushButton* ok_;
};

std::optional<ModeChoice> AskMode(QWidget* owner, std::optional<std::int32_t> reportedMode,
                                  std::uint8_t dimming);

}  // namespace nocturna::app
