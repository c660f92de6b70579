#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QWidget>

#include "device/BusLora.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace nocturna::app {

// What the detail panel needs beside the unit itself.
struct DetailContext {
    LocalSeconds now = 0;
    std::int32_t busPeriod = 1800;  // the availability limit
    bool hasUpdateJob = false;      // the unit has a firmware-update job
    char decimalSeparator = '.';
    // Whether the open map shows a station; none (or no function) while the map is closed.
    std::function<std::optional<bool>(std::string_view)> mapHasStation;
};

// The selected unit's state: identity, values, last receptions, configuration, and the
// command buttons. Display only; the device panel connects the buttons.
class DetailPanel final : public QWidget {
  public:
    explicit DetailPanel(QWidget* parent);

    void Refresh(const BUS_LORA& unit, const DetailContext& context);
    // The age text and the lamp, every second.
    void RefreshAge(const BUS_LORA& unit, const DetailContext& context);
    void Clear();

    // "Принято в " and the last packet's time, for status panel 3.
    static QString ReceivedText(const BUS_LORA& unit);

    // Value labels by caption, for copying and for tests.
    enum Value {
        kSerial,
        kDevEui,
        kType,
        kVersion,
        kClockError,
        kPackets,
        kAge,
        kClimate,
        kMode,
        kDimming,
        kVoltage,
        kCurrent,
        kPower,
        kEnergy,
        kStations,
        kRssi,
        kSnr,
        kFrequency,
        kDataRate,
        kAdr,
        kPort,
        kStationDevEui,
        kGateway,
        kPhotosensor,
        kValueCount
    };
    QLabel* ValueLabel(Value value) const { return values_[value]; }
    QLabel* EnergyCaption() const { return energyCaption_; }
    QLabel* Lamp() const { return lamp_; }
    bool LampIsGreen() const { return lampGreen_; }
    QComboBox* StationCombo() const { return stationCombo_; }
    QTabWidget* Pages() const { return pages_; }

    // Buttons, in the order of the pages.
    QPushButton* ChangeSerialButton() const { return changeSerial_; }
    QPushButton* AddStationButton() const { return addStation_; }
    // "Базовая станция ..." in the popup menu of "mac:": the base-station window at the
    // chosen reception's station.
    QAction* StationWindowItem() const { return stationWindow_; }
    // The chosen station's gateway ID ("mac:") without surrounding blanks.
    std::string ShownGateway() const;
    QPushButton* ScheduleButton() const { return schedule_; }
    QPushButton* PeriodButton() const { return period_; }
    QPushButton* ModeButton() const { return mode_; }
    QPushButton* ReadButton() const { return read_; }
    QPushButton* SetTimeButton() const { return setTime_; }
    QPushButton* TimeZoneButton() const { return timeZone_; }
    QPushButton* ConfigReadButton() const { return configRead_; }
    QPushButton* ConfigWriteButton() const { return configWrite_; }
    QPushButton* PhotoReadButton() const { return photoRead_; }
    QPushButton* UpdateStartButton() const { return updateStart_; }
    QPushButton* UpdateResumeButton() const { return updateResume_; }
    QPushButton* TestErrorButton() const { return testError_; }

    // The configuration page's choices: -1 while nothing is chosen.
    int InterfaceChoice() const;
    int StartChoice() const;
    QLineEdit* LevelOnEdit() const { return levelOn_; }
    QLineEdit* LevelOffEdit() const { return levelOff_; }
    QLineEdit* ManualDimmingEdit() const { return manualDimming_; }
    // Before a configuration read: the fields and choices emptied, the operator's edits
    // dropped.
    void ClearConfiguration();
    // After "Записать": the fields follow the unit's configuration again.
    void ConfigurationWritten();
    // Whether the operator has changed a configuration field or choice that is not yet
    // written; such a field keeps the operator's value when the unit reports.
    bool ConfigurationEdited() const;
    // Before a query: the reading shows "?" until the answer.
    void MarkPhotosensorAsked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void KeepRoomForStationValues();
    // The configuration page's fields, in the order of the block they come from.
    enum ConfigField {
        kInterfaceField,
        kStartField,
        kLevelOnField,
        kLevelOffField,
        kDimmingField,
        kConfigFieldCount
    };

    QWidget* BuildStateBlock();
    QWidget* BuildStationBlock();
    QTabWidget* BuildPages();
    // A caption at column and its value label beside it, spanning span columns.
    QLabel* AddPair(QGridLayout* grid, int row, const QString& caption, Value value, int column = 0,
                    int span = 1);
    void ShowStation(const BUS_LORA& unit, const DetailContext& context);
    void SetLamp(bool green);
    void ShowConfiguration(const BUS_LORA& unit);
    void ShowConfigField(ConfigField field);
    void TrackConfigEdits();

    std::array<QLabel*, kValueCount> values_{};
    QLabel* energyCaption_ = nullptr;
    QLabel* lamp_ = nullptr;
    bool lampGreen_ = false;
    QComboBox* stationCombo_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QPushButton* changeSerial_ = nullptr;
    QPushButton* addStation_ = nullptr;
    QAction* stationWindow_ = nullptr;
    QPushButton* schedule_ = nullptr;
    QPushButton* period_ = nullptr;
    QPushButton* mode_ = nullptr;
    QPushButton* read_ = nullptr;
    QPushButton* setTime_ = nullptr;
    QPushButton* timeZone_ = nullptr;
    QPushButton* configRead_ = nullptr;
    QPushButton* configWrite_ = nullptr;
    QPushButton* photoRead_ = nullptr;
    QPushButton* updateStart_ = nullptr;
    QPushButton* updateResume_ = nullptr;
    QPushButton* testError_ = nullptr;
    QButtonGroup* interface_ = nullptr;
    QButtonGroup* start_ = nullptr;
    QLineEdit* levelOn_ = nullptr;
    QLineEdit* levelOff_ = nullptr;
    QLineEdit* manualDimming_ = nullptr;
    // The unit the panel shows and its last configuration block, to tell another unit
    // from a new uplink and to put an edited field back on Escape.
    std::optional<DevEui> shownUnit_;
    std::optional<ConfigBlock> shownConfig_;
    std::array<bool, kConfigFieldCount> edited_{};
};

}  // namespace nocturna::app
