/*
 * Builds the mode dialog and turns its widgets into a ModeChoice for the set-mode command. The
 * constructor ticks the option from ModePreselection. Every toggle of the radio group calls
 * ShowGroups, which shows only the number groups the ticked mode uses. Choice reads the four
 * number boxes and the ticked option once the dialog is accepted. done writes the same four boxes
 * back to the settings on any close, so the next dialog opens with them. When Settings() gives no
 * store, the boxes start at each setting's default and nothing is written.
 */
#include "ui/ModeDialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "storage/NumberText.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "ui/DialogButtons.h"
#include "ui/QtText.h"

namespace nocturna::app {
namespace {

constexpr std::int32_t kSecondsPerMinute = 60;
// The dimming that "Включить" sends when its box holds 0, so switching on never goes out with
// dimming 0.
constexpr std::uint8_t kFullDimming = 255;

// The leading number of a box's text, parsed by ParseLeadingInt; every number the dialog sends or
// saves goes through here.
std::int32_t Leading(const QLineEdit* edit) {
    return ParseLeadingInt(S(edit->text()));
}

// The text a box starts with: the stored value, or the setting's default when there is no settings
// store.
QString Stored(const IntSetting& setting) {
    return QString::number(Settings() ? Read(*Settings(), setting) : setting.defaultValue);
}

QLineEdit* NumberBox(QWidget* parent, const IntSetting& setting) {
    auto* edit = new QLineEdit(Stored(setting), parent);
    edit->setMaximumWidth(80);
    return edit;
}

}  // namespace

// Modes 0 and 1 map straight to their options. Any other reported value, not only 2, is taken as
// manual and split by dimming: mode 2 with dimming 0 opens on "Выключить", with dimming 40 on
// "Включить".
ModeOption ModePreselection(std::optional<std::int32_t> reportedMode, std::uint8_t dimming) {
    if (!reportedMode) {
        return ModeOption::Schedule;
    }
    switch (*reportedMode) {
        case 0:
            return ModeOption::Schedule;
        case 1:
            return ModeOption::Photosensor;
        default:
            return dimming != 0 ? ModeOption::On : ModeOption::Off;
    }
}

ModeDialog::ModeDialog(QWidget* owner, std::optional<std::int32_t> reportedMode,
                       std::uint8_t dimming)
    : PlacedDialog(owner, "FormMode") {
    setWindowTitle("Режим");
    choices_ = new QButtonGroup(this);
    auto* choiceBox = new QGroupBox(this);
    auto* choiceLayout = new QVBoxLayout(choiceBox);
    const std::array<const char*, 4> captions = {"По расписанию", "По фотодатчику", "Включить",
                                                 "Выключить"};
    // Button ids are the indices 0..3, which match the ModeOption values in order; Selection and
    // Select cast between the two and depend on this.
    for (std::size_t i = 0; i < captions.size(); ++i) {
        options_[i] = new QRadioButton(captions[i], choiceBox);
        choices_->addButton(options_[i], static_cast<int>(i));
        choiceLayout->addWidget(options_[i]);
    }

    dimmingGroup_ = new QGroupBox("Диммирование (1..255)", this);
    dimming_ = NumberBox(dimmingGroup_, settings::kModeDimm);
    (new QHBoxLayout(dimmingGroup_))->addWidget(dimming_);

    timeGroup_ = new QGroupBox("На время, [мин]", this);
    time_ = NumberBox(timeGroup_, settings::kModeTime);
    auto* timeLayout = new QHBoxLayout(timeGroup_);
    timeLayout->addWidget(time_);
    timeLayout->addWidget(new QLabel("0 - постоянно", timeGroup_));

    photoGroup_ = new QGroupBox("Фотодатчик", this);
    levelOn_ = NumberBox(photoGroup_, settings::kModeLevelOn);
    levelOn_->setToolTip("Уровень освещенности включения");
    levelOff_ = NumberBox(photoGroup_, settings::kModeLevelOff);
    levelOff_->setToolTip("Уровень освещенности выключения");
    auto* photoLayout = new QHBoxLayout(photoGroup_);
    photoLayout->addWidget(new QLabel("Включать", photoGroup_));
    photoLayout->addWidget(levelOn_);
    photoLayout->addWidget(new QLabel("Выключать", photoGroup_));
    photoLayout->addWidget(levelOff_);

    auto* buttons = AcceptRejectRow(this, ok_, "Установить");

    auto* groups = new QVBoxLayout;
    groups->addWidget(dimmingGroup_);
    groups->addWidget(timeGroup_);
    groups->addWidget(photoGroup_);
    groups->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(choiceBox);
    columns->addLayout(groups, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    // The fixed size constraint makes the dialog shrink and grow to fit as ShowGroups hides and
    // shows the groups.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected before Select, so the preselection's own toggle already passes through ShowGroups.
    connect(choices_, &QButtonGroup::idToggled, this, [this](int, bool) { ShowGroups(); });
    Select(ModePreselection(reportedMode, dimming));
    ShowGroups();
}

std::optional<ModeOption> ModeDialog::Selection() const {
    const int id = choices_->checkedId();
    // checkedId gives -1 while no button is ticked.
    if (id < 0) {
        return std::nullopt;
    }
    return static_cast<ModeOption>(id);
}

void ModeDialog::Select(ModeOption option) {
    options_[static_cast<std::size_t>(option)]->setChecked(true);
}

void ModeDialog::ShowGroups() {
    const std::optional<ModeOption> option = Selection();
    const bool photo = option == ModeOption::Photosensor;
    const bool on = option == ModeOption::On;
    const bool off = option == ModeOption::Off;
    // Schedule shows no group at all; Off shows only the duration, since Choice forces its dimming
    // to 0.
    dimmingGroup_->setVisible(photo || on);
    timeGroup_->setVisible(photo || on || off);
    photoGroup_->setVisible(photo);
}

ModeChoice ModeDialog::Choice() const {
    ModeChoice choice;
    choice.dimming = LowByte(Leading(dimming_));
    // Minutes become seconds: 5 in the box gives 300.
    choice.durationSeconds = static_cast<std::uint16_t>(Leading(time_) * kSecondsPerMinute);
    choice.levelOn = LowByte(Leading(levelOn_));
    choice.levelOff = LowByte(Leading(levelOff_));
    // With nothing ticked the choice goes out as schedule. On and Off both become mode 2 and
    // differ only in dimming; for example On with "0" in the dimming box sends 255.
    switch (Selection().value_or(ModeOption::Schedule)) {
        case ModeOption::Schedule:
            choice.mode = 0;
            break;
        case ModeOption::Photosensor:
            choice.mode = 1;
            break;
        case ModeOption::On:
            choice.mode = 2;
            if (choice.dimming == 0) {
                choice.dimming = kFullDimming;
            }
            break;
        case ModeOption::Off:
            choice.mode = 2;
            choice.dimming = 0;
            break;
    }
    return choice;
}

// Saves the four typed numbers on accept and cancel alike, before the base class saves the
// placement and closes the dialog.
void ModeDialog::done(int result) {
    if (TFastIniFile* store = Settings()) {
        Write(*store, settings::kModeDimm, Leading(dimming_));
        Write(*store, settings::kModeTime, Leading(time_));
        Write(*store, settings::kModeLevelOn, Leading(levelOn_));
        Write(*store, settings::kModeLevelOff, Leading(levelOff_));
    }
    PlacedDialog::done(result);
}

std::optional<ModeChoice> AskMode(QWidget* owner, std::optional<std::int32_t> reportedMode,
                                  std::uint8_t dimming) {
    ModeDialog dialog(owner, reportedMode, dimming);
    // Choice is read only from an accepted dialog; its widgets still exist here because the dialog
    // lives until the function returns.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Choice();
}

}  // namespace nocturna::app
