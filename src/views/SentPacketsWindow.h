#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "device/LinkSinks.h"
#include "views/rows/PacketRows.h"
#include "views/rows/SerialFilter.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTableView;

namespace nocturna::views {

class SentPacketsModel;

// "Посылаемые пакеты": every downlink the console publishes ("SEND") and what the network
// server answers about it ("ACK: TRUE" green, "ACK: FALSE" and "ERROR" red), at most 1000
// rows with the oldest dropped, filtered to one unit unless "Все БУС" is ticked. At most
// one, a top-level window of its own; the main window opens it and reopens it at start.
class TFormSendPackets final : public QWidget, public SentPacketsSink {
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
    // The rows that came since the last turn of the event loop are shown.
    void ShowWaitingRows();

    // The popup menu's commands. "Очистить" empties the grid and starts the row numbers
    // again; the total and the status panels run on.
    void ClearRows();
    void CopyCurrentCell();
    void ExportRows(bool csv);
    void SetToLast(bool on);

    const SerialFilter& Filter() const { return filter_; }
    std::uint64_t Total() const { return total_; }
    SentPacketsModel* Model() const { return model_; }
    QTableView* View() const { return view_; }
    QMenu* Menu() const { return menu_; }
    QLineEdit* SerialEdit() const { return serialEdit_; }
    QCheckBox* AnyUnit() const { return anyUnit_; }
    QString StatusText(int panel) const;

    QAction* clearAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* exportCsvAction = nullptr;
    QAction* exportTextAction = nullptr;
    QAction* toLastAction = nullptr;
    QAction* onTopAction = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* BuildTopBar();
    void BuildMenu();
    void QueueShow();
    void SetStatus(int panel, const std::string& text);

    Host host_;
    SerialFilter filter_;
    std::uint64_t total_ = 0;
    SentPacketsModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    QMenu* menu_ = nullptr;
    QLineEdit* serialEdit_ = nullptr;
    QCheckBox* anyUnit_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    std::vector<QLabel*> panels_;
    PacketStatusTimes statusTimes_;
    bool showQueued_ = false;
    bool restored_ = false;
    bool closed_ = false;
};

}  // namespace nocturna::views
