#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "history/HistoryStore.h"
#include "views/history/HistorySources.h"

class QChart;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;

namespace nocturna::views {

class HistoryChartView;
class HistoryTableModel;

// "История": what units and base-station meters reported over a period, as plots and as a
// table, and its export to CSV. The operator picks units or meters on the left, a period
// (a day, a week, a month up to now, or from–to) and the value to plot. The store thins
// long periods to the plot's width; zooming reads the shown span again at full detail.
class HistoryWindow final : public QWidget {
  public:
    struct Host {
        HistoryStore& store;
        // Milliseconds since 1970 UTC: the end of the day, week and month periods.
        std::function<HistoryTimeMs()> now;
        char decimalSeparator = '.';  // the system's, of the table and the export
        std::function<void()> onClosed;
    };
    static constexpr const char* kCaption = "История";
    // Rows the table tab shows at most; the export writes every row.
    static constexpr std::size_t kMaxTableRows = 100000;

    explicit HistoryWindow(Host host);
    ~HistoryWindow() override;

    // Reads the list of units and meters, the plot, the table and the size again.
    void Refresh();
    // Picks these units (by serial) and nothing else; the plot shows a unit value.
    void SelectUnits(const std::vector<std::uint32_t>& serials);
    // Picks a station's meter and nothing else; the plot shows the meter's energy.
    void SelectMeter(const HistoryId& station, std::string_view meter);
    void SetPeriod(HistoryPeriodKind kind);
    void SetCustomPeriod(HistoryTimeMs from, HistoryTimeMs to);
    HistoryPeriod Period() const;
    // The rows of the table's kind for the picked sources over the period, as CSV. False,
    // with the path and the system's reason in error, when the file cannot be written;
    // the file is then left as it was.
    bool ExportCsv(const std::filesystem::path& file, std::string& error);
    // The same on a thread of its own, so a year of a district does not stop the window; the
    // status line says when it is written, an "Ошибка" box why not. Closing the window
    // stops it and leaves the file as it was.
    void StartExport(const std::filesystem::path& file);
    bool Exporting() const { return exportThread_.joinable(); }

    // The parts tests and the main window reach.
    QListWidget* Sources() const { return sources_; }
    QComboBox* PeriodBox() const { return periodBox_; }
    QDateTimeEdit* FromEdit() const { return fromEdit_; }
    QDateTimeEdit* ToEdit() const { return toEdit_; }
    QComboBox* FieldBox() const { return fieldBox_; }
    QComboBox* KindBox() const { return kindBox_; }
    QTabWidget* Tabs() const { return tabs_; }
    QPushButton* ExportButton() const { return exportButton_; }
    QLabel* SizeLabel() const { return sizeLabel_; }
    QLabel* StatusLabel() const { return statusLabel_; }
    QLabel* Readout() const { return readout_; }
    HistoryChartView* ChartView() const { return chartView_; }
    QChart* Chart() const;
    HistoryTableModel* Table() const { return table_; }
    QTableView* TableView() const { return tableView_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* BuildSourcePanel();
    QWidget* BuildTopBar();
    QWidget* BuildPlotTab();
    QWidget* BuildTableTab();
    // The units and meters of the store; the reason when it cannot list them.
    std::string ListSources();
    // Selects the rows whose sources are wanted, and only them; the first one's row or -1.
    int SelectRows(const std::function<bool(const HistorySource&)>& wanted);
    void ShowSelected(int firstRow);
    std::vector<HistorySource> PickedSources() const;
    void PeriodChosen();
    void FieldChosen();
    void ReadPlot(HistoryTimeMs from, HistoryTimeMs to);
    void ReadTable();
    HistoryFilter TableFilter(std::size_t limit) const;
    void ShowSize();
    void AskExport();
    void ExportEnded(const QString& fileName, bool written, const QString& error);
    void StopExport();
    void SpanChanged(qint64 from, qint64 to);

    Host host_;
    std::vector<HistorySource> listed_;
    QListWidget* sources_ = nullptr;
    QComboBox* periodBox_ = nullptr;
    QDateTimeEdit* fromEdit_ = nullptr;
    QDateTimeEdit* toEdit_ = nullptr;
    QComboBox* fieldBox_ = nullptr;
    QComboBox* kindBox_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* readout_ = nullptr;
    HistoryChartView* chartView_ = nullptr;
    HistoryTableModel* table_ = nullptr;
    QTableView* tableView_ = nullptr;
    // A zoom or a move waits this long for the next before the span is read again.
    QTimer spanTimer_;
    QTimer sizeTimer_;
    std::optional<HistoryPeriod> span_;
    bool restored_ = false;
    bool closed_ = false;
    std::thread exportThread_;
    std::atomic<bool> stopExport_{false};
};

}  // namespace nocturna::views
