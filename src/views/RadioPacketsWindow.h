#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QTimer>

#include "device/LinkSinks.h"
#include "storage/SettingsCatalogue.h"
#include "views/PacketLogWindow.h"
#include "views/rows/PacketFlow.h"
#include "views/rows/PacketRows.h"

namespace nocturna::views {

class RadioPacketsModel;

// "Радиопакеты": the uplinks as they arrive, of every unit or of one serial number, at most
// 1000 rows with the oldest dropped, the running number, the per-minute flow. Any number of
// these windows may be open; each is a top-level window of its own (no owner). The main
// window opens them, hands them to the router and reopens them at start.
class TFormRadioPackets final : public PacketLogWindow, public RadioPacketsSink {
  public:
    struct Host {
        // The monotonic millisecond clock the per-minute flow is measured with.
        std::function<std::uint64_t()> tickMs;
        // The number dialog titled `title`; none when the operator cancels.
        std::function<std::optional<std::uint32_t>(QWidget* owner, const QString& title)> askSerial;
        // The window is closing: the main window's RemovePacketWindow.
        std::function<void(TFormRadioPackets*)> onClosed;
    };

    static constexpr std::int64_t kAllUnits = -1;
    static constexpr const char* kCaption = "Радиопакеты";
    static constexpr const char* kUnitCaption = "Радиопакеты от БУС №";

    // `name` is the window's name and the settings section of its placement and "ToLast";
    // a serial of kAllUnits shows every unit. The window deletes itself when closed.
    TFormRadioPackets(Host host, const QString& name, std::int64_t serial);
    ~TFormRadioPackets() override;

    // RadioPacketsSink
    std::int64_t Serial() const override { return serial_; }
    void AddPacket(const RadioPacketRow& row) override;

    // Shows only `serial` (kAllUnits: every unit); the caption names the serial when asked.
    void SetUnit(std::int64_t serial, bool inCaption);
    // One check of the 50 ms timer: the flow of the minute once a minute has passed.
    void FlowTick();

    // The popup menu's own commands; "Очистить" also starts the flow and the panels again.
    void ClearRows() override;
    void AskUnit();
    void SetToLast(bool on) override;

    RadioPacketsModel* Model() const;

    QAction* unitAction = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    std::uint64_t ShownTotal() const override;
    // "ToLast" of this window, in the section named after it.
    BoolSetting ToLast() const;

    Host host_;
    std::string section_;
    std::int64_t serial_ = kAllUnits;
    QTimer flowTimer_;
    PacketFlow flow_;
};

}  // namespace nocturna::views
