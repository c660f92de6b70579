#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/LinkSinks.h"
#include "views/PacketLogWindow.h"
#include "views/rows/PacketRows.h"
#include "views/rows/SerialFilter.h"

class QCheckBox;
class QLineEdit;

namespace nocturna::views {

class SentPacketsModel;

// "Посылаемые пакеты": every downlink the console publishes ("SEND") and what the network
// server answers about it ("ACK: TRUE" green, "ACK: FALSE" and "ERROR" red), at most 1000
// rows with the oldest dropped, filtered to one unit unless "Все БУС" is ticked. At most
// one, a top-level window of its own; the main window opens it and reopens it at start.
class TFormSendPackets final : public PacketLogWindow, public SentPacketsSink {
  public:
    struct Host {
        // The window is closing: the main window forgets it.
        std::function<void()> onClosed;
    };

    static constexpr const char* kCaption = "Посылаемые пакеты";

    // The window deletes itself when closed.
    explicit TFormSendPackets(Host host);
    ~TFormSendPackets() override;

    // SentPacketsSink: a row that fails the filter is not counted at all.
    void AddRow(const SentPacketRow& row) override;

    // "Очистить" (the shared one) empties the grid and starts the row numbers again; the
    // total and the status panels run on.
    void SetToLast(bool on) override;

    const SerialFilter& Filter() const { return filter_; }
    std::uint64_t Total() const { return total_; }
    SentPacketsModel* Model() const;
    QLineEdit* SerialEdit() const { return serialEdit_; }
    QCheckBox* AnyUnit() const { return anyUnit_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* BuildTopBar();
    std::uint64_t ShownTotal() const override;

    Host host_;
    SerialFilter filter_;
    std::uint64_t total_ = 0;
    QLineEdit* serialEdit_ = nullptr;
    QCheckBox* anyUnit_ = nullptr;
};

}  // namespace nocturna::views
